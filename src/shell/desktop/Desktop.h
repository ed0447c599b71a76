#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Result.h"
#include "shell/desktop/Geometry.h"
#include "shell/desktop/MenuTypes.h"
#include "shell/desktop/VirtualKeys.h"
#include "shell/paths/HostProfile.h"

namespace kesto {
class Image;
}

namespace kesto::desktop {

// The window system, as the operations the shell needs from it. The model is the
// Windows one: windows with classes, styles, procedures and subclasses; one message
// queue drained by the main thread; monitors with their own DPI; known folders.
// Everything but post_task and post_message is called on the main thread.

using WindowHandle = uint64_t;
using MonitorHandle = uint64_t;
inline constexpr WindowHandle NO_WINDOW = 0;

// Window styles and extended styles, with the values the Windows documentation gives.
namespace style {
inline constexpr uint32_t POPUP = 0x80000000;
inline constexpr uint32_t CHILD = 0x40000000;
inline constexpr uint32_t MINIMIZE = 0x20000000;
inline constexpr uint32_t VISIBLE = 0x10000000;
inline constexpr uint32_t DISABLED = 0x08000000;
inline constexpr uint32_t CLIP_SIBLINGS = 0x04000000;
inline constexpr uint32_t CLIP_CHILDREN = 0x02000000;
inline constexpr uint32_t MAXIMIZE = 0x01000000;
inline constexpr uint32_t CAPTION = 0x00C00000;
inline constexpr uint32_t BORDER = 0x00800000;
inline constexpr uint32_t SYSTEM_MENU = 0x00080000;
inline constexpr uint32_t THICK_FRAME = 0x00040000;
inline constexpr uint32_t MINIMIZE_BOX = 0x00020000;
inline constexpr uint32_t MAXIMIZE_BOX = 0x00010000;
inline constexpr uint32_t OVERLAPPED_WINDOW = CAPTION | SYSTEM_MENU | THICK_FRAME | MINIMIZE_BOX | MAXIMIZE_BOX;
}

namespace extended_style {
inline constexpr uint32_t TOPMOST = 0x00000008;
inline constexpr uint32_t TRANSPARENT = 0x00000020;
inline constexpr uint32_t TOOL_WINDOW = 0x00000080;
inline constexpr uint32_t APP_WINDOW = 0x00040000;
inline constexpr uint32_t LAYERED = 0x00080000;
inline constexpr uint32_t NO_REDIRECTION_BITMAP = 0x00200000;
inline constexpr uint32_t NO_ACTIVATE = 0x08000000;
}

enum class ShowCommand {
    Hide,
    Show,
    ShowNoActivate,
    Minimize,
    Maximize,
    Restore,
};

enum class Theme {
    Light,
    Dark,
};

enum class SizeKind {
    Restored,
    Minimized,
    Maximized,
};

enum class DragKind {
    Enter,
    Over,
    Drop,
    Leave,
};

// Messages a window procedure receives. Names follow the window system's notifications.
struct CreateMessage { };
struct CloseMessage { };
struct DestroyMessage { };
struct SizeMessage {
    SizeKind kind { SizeKind::Restored };
    Size client_size;
};
struct MoveMessage {
    Point client_origin;
};
struct FocusMessage {
    bool gained { false };
};
struct DpiChangedMessage {
    uint32_t dpi { DEFAULT_DPI };
    Rect suggested_rect;
};
struct ThemeChangedMessage {
    Theme theme { Theme::Light };
};
enum class CommandSource {
    Menu,
    Accelerator,
};
struct CommandMessage {
    uint32_t id { 0 };
    CommandSource source { CommandSource::Menu };
};
struct KeyMessage {
    uint32_t virtual_key { 0 };
    bool pressed { true };
};
struct DragDropMessage {
    DragKind kind { DragKind::Enter };
    std::vector<std::string> paths;
    Point position; // client coordinates of the window receiving the drag
};
using Message = std::variant<CreateMessage, CloseMessage, DestroyMessage, SizeMessage, MoveMessage, FocusMessage,
    DpiChangedMessage, ThemeChangedMessage, CommandMessage, KeyMessage, DragDropMessage>;

// Calls the next procedure of a window's chain (the subclass below, then the class's
// procedure, then the default handling).
using NextProcedure = std::function<void(Message const&)>;
using WindowProcedure = std::function<void(WindowHandle, Message const&, NextProcedure const& next)>;

struct WindowClass {
    std::string name;
    WindowProcedure procedure;
};

struct CreateWindowParameters {
    std::string class_name;
    std::string title;
    uint32_t style { 0 };
    uint32_t extended_style { 0 };
    // Outer rectangle in desktop coordinates (children: relative to the parent's client
    // area). No position: the system picks one (cascading); no size: a default size.
    std::optional<Point> position;
    std::optional<Size> size;
    WindowHandle parent { NO_WINDOW };
    // A top-level window's owner: the owned window stays above it and is destroyed with it.
    WindowHandle owner { NO_WINDOW };
    std::shared_ptr<Image const> icon;
};

// The outer sizes a window accepts when the user sizes it (WM_GETMINMAXINFO).
struct SizeLimits {
    std::optional<Size> minimum;
    std::optional<Size> maximum;
    friend bool operator==(SizeLimits const&, SizeLimits const&) = default;
};

struct MonitorInfo {
    std::string name;
    Rect rect;
    Rect work_area;
    uint32_t dpi { DEFAULT_DPI };
    bool primary { false };
};

enum class MonitorFallback {
    Null,
    Primary,
    Nearest,
};


enum class TaskDialogIcon {
    None,
    Error,
    Warning,
    Information,
};

struct TaskDialog {
    std::string window_title;
    std::optional<std::string> main_instruction;
    std::string content;
    TaskDialogIcon icon { TaskDialogIcon::None };
    bool ok_button { true };
    bool hyperlinks_enabled { false };
    bool allow_cancellation { false };
    // Called when the user activates a hyperlink of the content, with its href.
    std::function<void(std::string const& href)> on_hyperlink;
    // The window the dialog belongs to, if any.
    WindowHandle owner { NO_WINDOW };
};

enum class DialogResult {
    Ok,
    Cancel,
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // ^ Windows
    virtual Result<void> register_class(WindowClass window_class) = 0;
    virtual Result<WindowHandle> create_window(CreateWindowParameters const& parameters) = 0;
    // Destroys the window and its children at once; each receives DestroyMessage.
    virtual void destroy_window(WindowHandle window) = 0;
    virtual bool is_window(WindowHandle window) const = 0;
    virtual void set_window_subclass(WindowHandle window, uint32_t subclass_id, WindowProcedure procedure) = 0;
    virtual bool has_window_subclass(WindowHandle window, uint32_t subclass_id) const = 0;
    // Delivers a message to the window's procedure chain now, as SendMessage does.
    virtual void send_message(WindowHandle window, Message const& message) = 0;

    virtual Rect window_rect(WindowHandle window) const = 0;
    virtual Size client_size(WindowHandle window) const = 0;
    virtual Point client_to_screen(WindowHandle window, Point point) const = 0;
    // Moves and sizes the outer rectangle (children: relative to the parent's client area).
    virtual void set_window_rect(WindowHandle window, Rect rect) = 0;
    virtual void show_window(WindowHandle window, ShowCommand command) = 0;
    virtual bool is_visible(WindowHandle window) const = 0;
    virtual bool is_minimized(WindowHandle window) const = 0;
    virtual bool is_maximized(WindowHandle window) const = 0;
    virtual bool is_enabled(WindowHandle window) const = 0;
    virtual void enable_window(WindowHandle window, bool enabled) = 0;
    virtual uint32_t window_style(WindowHandle window) const = 0;
    virtual uint32_t window_extended_style(WindowHandle window) const = 0;
    virtual std::u16string window_text(WindowHandle window) const = 0;
    virtual void set_window_text(WindowHandle window, std::string const& text) = 0;
    // The icon of the title bar and task bar (WM_SETICON); the pixels were checked.
    virtual void set_window_icon(WindowHandle window, std::shared_ptr<Image const> icon) = 0;
    virtual WindowHandle parent(WindowHandle window) const = 0;
    virtual std::string class_name(WindowHandle window) const = 0;
    virtual std::string window_name(WindowHandle window) const = 0;
    virtual std::vector<WindowHandle> children(WindowHandle window) const = 0;
    virtual std::vector<WindowHandle> top_level_windows() const = 0;
    virtual void set_focus(WindowHandle window) = 0;
    virtual WindowHandle focused_window() const = 0;
    // Whether the window's title bar draws dark.
    virtual void set_dark_title_bar(WindowHandle window, bool dark) = 0;
    virtual void set_size_limits(WindowHandle window, SizeLimits limits) = 0;
    // Keeps the window below every other (SetWindowPos with HWND_BOTTOM, kept there when
    // it is activated).
    virtual void set_always_on_bottom(WindowHandle window, bool on_bottom) = 0;
    // Leaves the window's contents out of screen captures (SetWindowDisplayAffinity).
    virtual void set_content_protected(WindowHandle window, bool content_protected) = 0;
    // Whether the system draws a shadow around the window (a frameless window has none
    // unless its frame reaches into the client area, DwmExtendFrameIntoClientArea).
    virtual void set_shadow(WindowHandle window, bool shadow) = 0;
    // The system's move loop, as a press on the caption starts it: the window follows the
    // pointer while the primary button stays down. Returns at once; each move reaches the
    // window as the user's. Nothing moves when the button is not down.
    virtual void start_move_drag(WindowHandle window) = 0;
    // The outer rectangle that gives a client area of the given size at the given DPI.
    virtual Rect adjust_window_rect(Rect client, uint32_t style, uint32_t extended_style, bool has_menu, uint32_t dpi) const = 0;

    // ^ Monitors, cursor, theme
    virtual std::vector<MonitorHandle> monitors() const = 0;
    virtual std::optional<MonitorInfo> monitor_info(MonitorHandle monitor) const = 0;
    virtual MonitorHandle monitor_from_point(Point point, MonitorFallback fallback) const = 0;
    virtual MonitorHandle monitor_from_window(WindowHandle window, MonitorFallback fallback) const = 0;
    virtual uint32_t dpi_for_window(WindowHandle window) const = 0;
    virtual Point cursor_position() const = 0;
    // The "AppsUseLightTheme" preference.
    virtual Theme system_theme() const = 0;

    // ^ Message queue and loop
    // Waits for the next message and dispatches it; false once the loop was told to quit.
    virtual bool pump_one() = 0;
    // Dispatches whatever is queued without waiting; false once told to quit.
    virtual bool pump_pending() = 0;
    // Any thread. Runs the task on the main thread from the queue; false once the loop
    // has ended (the task is dropped).
    virtual bool post_task(std::move_only_function<void()> task) = 0;
    // Any thread. Queues a message for the window's procedure.
    virtual bool post_message(WindowHandle window, Message message) = 0;
    virtual void post_quit(int exit_code) = 0;
    virtual bool quit_posted() const = 0;
    virtual int exit_code() const = 0;

    // ^ Shell services
    // Modal: returns when the dialog is dismissed.
    virtual DialogResult show_task_dialog(TaskDialog const& dialog) = 0;
    virtual void shell_open(std::string const& target) = 0;
    virtual void register_drop_target(WindowHandle window) = 0;
    // The host's files as Windows paths: the user profile, its known folders, the
    // current folder and the executable.
    virtual paths::HostProfile const& host_profile() const = 0;
    virtual std::string user_default_ui_locale_name() const = 0;

    // ^ Menus and accelerators
    // A menu bar (CreateMenu) or a pop-up menu (CreatePopupMenu); also the menu a submenu
    // item opens.
    virtual MenuHandle create_menu() = 0;
    virtual MenuHandle create_popup_menu() = 0;
    // Destroys the menu and, as the system does, every submenu its items open.
    virtual void destroy_menu(MenuHandle menu) = 0;
    virtual bool is_menu(MenuHandle menu) const = 0;
    // Inserts before the item at the position; a position at or past the end appends.
    virtual Result<void> insert_menu_item(MenuHandle menu, uint32_t position, MenuItemInfo const& item) = 0;
    virtual Result<void> set_menu_item_info(MenuHandle menu, uint32_t position, MenuItemInfo const& item) = 0;
    // Takes the item out; a submenu it opens is left alive (RemoveMenu).
    virtual Result<void> remove_menu_item(MenuHandle menu, uint32_t position) = 0;
    virtual uint32_t menu_item_count(MenuHandle menu) const = 0;
    virtual std::optional<MenuItemInfo> menu_item_info(MenuHandle menu, uint32_t position) const = 0;
    // Attaches the menu bar (NO_MENU takes it away). The outer rectangle stays, so the
    // client area gives up or takes back the bar's height and the window hears the new
    // size. Destroying the window destroys its menu bar.
    virtual Result<void> set_menu(WindowHandle window, MenuHandle menu) = 0;
    virtual MenuHandle window_menu(WindowHandle window) const = 0;
    // Repaints the bar after its items changed.
    virtual void draw_menu_bar(WindowHandle window) = 0;
    // The window paints its bar in these colours; none: the system's default bar.
    virtual void set_menu_bar_colors(WindowHandle window, std::optional<MenuBarColors> colors) = 0;
    // Shows a pop-up menu owned by the window at a desktop point and returns when it
    // closes: the command id of the chosen item, or 0 when none was chosen. Nothing is
    // sent to the window (TPM_RETURNCMD).
    virtual uint32_t track_popup_menu(MenuHandle menu, Point screen_point, WindowHandle owner) = 0;
    virtual AcceleratorTableHandle create_accelerator_table(std::vector<AcceleratorEntry> const& entries) = 0;
    virtual void destroy_accelerator_table(AcceleratorTableHandle table) = 0;
    // The loop translates key presses meant for the window or its children through the
    // table before dispatching them (TranslateAccelerator): a match becomes a
    // CommandMessage to the window instead of a key message. NO_ACCELERATOR_TABLE: none.
    virtual void set_window_accelerator_table(WindowHandle window, AcceleratorTableHandle table) = 0;

    // ^ Keyboard
    // Brings the top-level window to the front and gives it the keyboard focus.
    virtual bool set_foreground_window(WindowHandle window) = 0;
    virtual WindowHandle foreground_window() const = 0;
    // Any thread. Synthetic key strokes (SendInput): they join the input stream and reach
    // whichever window has the focus when the loop takes them. The number of inputs taken.
    virtual uint32_t send_input(std::vector<KeyInput> const& inputs) = 0;
    // Whether the key is down as of the key message being handled (GetKeyState).
    virtual bool is_key_down(uint16_t virtual_key) const = 0;
};

}
