#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "shell/desktop/Desktop.h"
#include "shell/desktop/DesktopObserver.h"
#include "shell/webview/NativeWindowHost.h"

namespace kesto::desktop {

// An in-process model of a Windows desktop. It follows the system's rules where the
// behaviour shows: client and outer rectangles from frame metrics at the window's DPI,
// per-monitor DPI, cascading default positions, a message queue drained by the main
// thread. Its driver methods produce native happenings (what a user would do) and may be
// called from any thread: they are queued and take effect on the main thread, like real
// input does.
class VirtualDesktop final : public Desktop
    , public webview::NativeWindowHost {
public:
    struct Options {
        std::vector<MonitorInfo> monitors { default_monitor() };
        Point cursor { 0, 0 };
        Theme theme { Theme::Light };
        // Whether menus underline their access keys before the user presses Alt.
        bool keyboard_cues { false };
        // The host as this process sees it unless a test sets it.
        std::optional<paths::HostEnvironment> host_environment;
    };

    static MonitorInfo default_monitor();

    VirtualDesktop();
    explicit VirtualDesktop(Options options);
    ~VirtualDesktop() override;

    // ^ Desktop
    Result<void> register_class(WindowClass window_class) override;
    Result<WindowHandle> create_window(CreateWindowParameters const& parameters) override;
    void destroy_window(WindowHandle window) override;
    bool is_window(WindowHandle window) const override;
    void set_window_subclass(WindowHandle window, uint32_t subclass_id, WindowProcedure procedure) override;
    bool has_window_subclass(WindowHandle window, uint32_t subclass_id) const override;
    void send_message(WindowHandle window, Message const& message) override;
    Rect window_rect(WindowHandle window) const override;
    Size client_size(WindowHandle window) const override;
    Point client_to_screen(WindowHandle window, Point point) const override;
    void set_window_rect(WindowHandle window, Rect rect) override;
    void show_window(WindowHandle window, ShowCommand command) override;
    bool is_visible(WindowHandle window) const override;
    bool is_minimized(WindowHandle window) const override;
    bool is_maximized(WindowHandle window) const override;
    bool is_enabled(WindowHandle window) const override;
    void enable_window(WindowHandle window, bool enabled) override;
    uint32_t window_style(WindowHandle window) const override;
    uint32_t window_extended_style(WindowHandle window) const override;
    std::u16string window_text(WindowHandle window) const override;
    void set_window_text(WindowHandle window, std::string const& text) override;
    void set_window_icon(WindowHandle window, std::shared_ptr<Image const> icon) override;
    WindowHandle parent(WindowHandle window) const override;
    std::string class_name(WindowHandle window) const override;
    std::string window_name(WindowHandle window) const override;
    std::vector<WindowHandle> children(WindowHandle window) const override;
    std::vector<WindowHandle> top_level_windows() const override;
    void set_focus(WindowHandle window) override;
    WindowHandle focused_window() const override;
    void set_dark_title_bar(WindowHandle window, bool dark) override;
    void set_size_limits(WindowHandle window, SizeLimits limits) override;
    void set_always_on_bottom(WindowHandle window, bool on_bottom) override;
    void set_content_protected(WindowHandle window, bool content_protected) override;
    void set_shadow(WindowHandle window, bool shadow) override;
    void start_move_drag(WindowHandle window) override;
    Rect adjust_window_rect(Rect client, uint32_t style, uint32_t extended_style, bool has_menu, uint32_t dpi) const override;
    std::vector<MonitorHandle> monitors() const override;
    std::optional<MonitorInfo> monitor_info(MonitorHandle monitor) const override;
    MonitorHandle monitor_from_point(Point point, MonitorFallback fallback) const override;
    MonitorHandle monitor_from_window(WindowHandle window, MonitorFallback fallback) const override;
    uint32_t dpi_for_window(WindowHandle window) const override;
    Point cursor_position() const override;
    Theme system_theme() const override;
    bool pump_one() override;
    bool pump_pending() override;
    bool post_task(std::move_only_function<void()> task) override;
    bool post_message(WindowHandle window, Message message) override;
    void post_quit(int exit_code) override;
    bool quit_posted() const override;
    int exit_code() const override;
    DialogResult show_task_dialog(TaskDialog const& dialog) override;
    void shell_open(std::string const& target) override;
    void register_drop_target(WindowHandle window) override;
    paths::HostProfile const& host_profile() const override { return m_host_profile; }
    std::string user_default_ui_locale_name() const override;
    MenuHandle create_menu() override;
    MenuHandle create_popup_menu() override;
    void destroy_menu(MenuHandle menu) override;
    bool is_menu(MenuHandle menu) const override;
    Result<void> insert_menu_item(MenuHandle menu, uint32_t position, MenuItemInfo const& item) override;
    Result<void> set_menu_item_info(MenuHandle menu, uint32_t position, MenuItemInfo const& item) override;
    Result<void> remove_menu_item(MenuHandle menu, uint32_t position) override;
    uint32_t menu_item_count(MenuHandle menu) const override;
    std::optional<MenuItemInfo> menu_item_info(MenuHandle menu, uint32_t position) const override;
    Result<void> set_menu(WindowHandle window, MenuHandle menu) override;
    MenuHandle window_menu(WindowHandle window) const override;
    void draw_menu_bar(WindowHandle window) override;
    void set_menu_bar_colors(WindowHandle window, std::optional<MenuBarColors> colors) override;
    uint32_t track_popup_menu(MenuHandle menu, Point screen_point, WindowHandle owner) override;
    AcceleratorTableHandle create_accelerator_table(std::vector<AcceleratorEntry> const& entries) override;
    void destroy_accelerator_table(AcceleratorTableHandle table) override;
    void set_window_accelerator_table(WindowHandle window, AcceleratorTableHandle table) override;
    bool set_foreground_window(WindowHandle window) override;
    WindowHandle foreground_window() const override;
    uint32_t send_input(std::vector<KeyInput> const& inputs) override;
    bool is_key_down(uint16_t virtual_key) const override;

    // ^ NativeWindowHost: the desktop records which window of the engine a host window
    // shows; a presenter puts it there.
    void expect_native_window(std::string const& name) override;
    void show_native_window(uint64_t host_window, std::string const& name) override;
    // The name of the engine's window that the window shows; none when it shows none.
    std::optional<std::string> native_window_name(WindowHandle window) const;

    // ^ Driver: what a user or the system does. Any thread; applied on the main thread.
    void click_close_box(WindowHandle window);
    // The user drags the window's border until its outer rectangle is the given one.
    void user_set_window_rect(WindowHandle window, Rect rect);
    void user_resize_client(WindowHandle window, Size client);
    void user_move(WindowHandle window, Point outer_origin);
    void user_focus(WindowHandle window);
    // The window's minimize, maximize or restore control, or the window manager's.
    void user_show(WindowHandle window, ShowCommand command);
    // Focus goes to another program's window.
    void user_focus_elsewhere();
    // The window manager gives the top-level window the focus (a click, a switch); a
    // child of it that has the focus keeps it.
    void user_activate(WindowHandle window);
    // The focus leaves the top-level window for another program: nothing happens if, by
    // the time this applies, the focus is already elsewhere.
    void user_deactivate(WindowHandle window);
    // The window manager draws the top-level window's frame, and the presenter its menu
    // bar, with these insets around the client area (left, top, right, bottom): the
    // window's outer rectangle is the real frame's from then on, its client area staying
    // where it is. None: the system's own frame metrics again.
    void change_window_frame(WindowHandle window, std::optional<Rect> insets);
    void change_monitor_dpi(MonitorHandle monitor, uint32_t dpi);
    // The monitors are now these (plugged, unplugged, rearranged); an empty list is ignored.
    void change_monitors(std::vector<MonitorInfo> monitors);
    void change_system_theme(Theme theme);
    // A file drag over the window at a desktop point; the window must be a drop target.
    void drag_files(WindowHandle window, DragKind kind, std::vector<std::string> paths, Point screen_point);
    void move_cursor(Point point);
    // The next task dialog is answered so; with no answer queued, a dialog takes its
    // default button at once so that a headless run never hangs.
    void answer_next_dialog(DialogResult result, bool activate_hyperlink_first = false);
    // Key strokes on the keyboard while the window has the focus: the modifiers go down,
    // the key goes down and up, the modifiers come up. They pass the window's accelerator
    // table like any key press.
    void press_keys(WindowHandle window, uint8_t modifiers, uint16_t virtual_key);
    // A click on an item of the window's menu bar; nothing happens unless the item is
    // there, enabled, and not a submenu or a separator.
    void click_menu_item(WindowHandle window, uint32_t command_id);
    // The pointer rests on an item of the bar (none: it left the bar).
    void hover_menu_bar(WindowHandle window, std::optional<uint32_t> position);
    // The next pop-up menu closes with this item chosen (none: dismissed). With no answer
    // queued, a pop-up closes at once with nothing chosen. An item that the pop-up does
    // not offer, or offers disabled, cannot be chosen.
    void answer_next_popup(std::optional<uint32_t> command_id);
    // Chooses the item whose shown text (access-key marks and shortcut left out) is this.
    void choose_in_next_popup(std::string text);

    // ^ Presenting: what shows the model on a real screen.
    // Main thread. The observer must outlive its registration.
    void add_observer(DesktopObserver& observer);
    void remove_observer(DesktopObserver& observer);
    // Before other threads post: from then on, the loop waits in the host's loop.
    void set_loop_host(LoopHost* host) { m_loop_host.store(host); }
    // With a modal host, the person answers task dialogs and pop-up menus; without one,
    // the driver's queued answers or the defaults do. Needs a loop host; before other
    // threads show dialogs.
    void set_modal_host(ModalHost* host) { m_modal_host.store(host); }
    // Main thread, with a loop host: dispatches the queue and the host's events until done
    // says so (true) or the loop is told to quit (false).
    bool run_modal_loop(std::function<bool()> const& done);
    // Where the real pointer is, in desktop coordinates: the cursor position from then on
    // (main thread); none: the driver's cursor.
    void set_pointer(std::function<Point()> pointer) { m_pointer = std::move(pointer); }

    // ^ Inspection for tests and tools (main thread).
    struct ShownDialog {
        TaskDialog dialog;
        DialogResult result;
    };
    std::vector<ShownDialog> const& shown_dialogs() const { return m_shown_dialogs; }
    std::vector<std::string> const& opened_targets() const { return m_opened_targets; }
    bool has_dark_title_bar(WindowHandle window) const;
    SizeLimits size_limits(WindowHandle window) const;
    bool is_always_on_bottom(WindowHandle window) const;
    bool is_content_protected(WindowHandle window) const;
    bool has_shadow(WindowHandle window) const;
    WindowHandle owner(WindowHandle window) const;
    bool is_drop_target(WindowHandle window) const;
    std::shared_ptr<Image const> window_icon(WindowHandle window) const;
    // Messages and tasks waiting in the queue (any thread).
    size_t queued_count() const;

    // A menu and the menus its items open, as they stand.
    struct MenuEntry {
        MenuItemInfo info;
        std::vector<MenuEntry> submenu;
    };
    std::vector<MenuEntry> menu_tree(MenuHandle menu) const;
    // The command id of the first item of the menu or its submenus whose shown text (the
    // text before a tab, access-key marks left out) is this one.
    std::optional<uint32_t> find_menu_command(MenuHandle menu, std::string_view shown_text) const;
    size_t live_menu_count() const { return m_menus.size(); }
    size_t live_accelerator_table_count() const { return m_accelerator_tables.size(); }
    std::vector<AcceleratorEntry> accelerator_entries(AcceleratorTableHandle table) const;
    AcceleratorTableHandle window_accelerator_table(WindowHandle window) const;

    struct ShownPopup {
        WindowHandle owner { NO_WINDOW };
        Point screen_point;
        std::vector<MenuEntry> items;
        uint32_t chosen { 0 };
    };
    // Only the last pop-up is kept, so that showing menus again and again holds no more
    // than one copy; the count tells how many were shown.
    std::optional<ShownPopup> const& last_popup() const { return m_last_popup; }
    size_t shown_popup_count() const { return m_shown_popup_count; }

    // What the last paint of the window's menu bar drew, when the window paints its own
    // bar (colours set); none while the system draws its default bar or there is no bar.
    struct PaintedMenuBarItem {
        std::string text; // access-key marks left out
        Rgb background;
        Rgb text_color;
        bool access_key_underlined { false };
        bool centered_on_one_line { true };
    };
    struct PaintedMenuBar {
        Rgb background;
        Rgb bottom_line;
        std::vector<PaintedMenuBarItem> items;
    };
    std::optional<PaintedMenuBar> painted_menu_bar(WindowHandle window) const;
    uint32_t menu_bar_draw_count(WindowHandle window) const;
    std::optional<MenuBarColors> menu_bar_colors(WindowHandle window) const;
    // Every synthetic input taken, in order (any thread).
    std::vector<KeyInput> sent_inputs() const;

private:
    struct WindowState;
    struct QueueItem;
    struct MenuState;
    struct PopupAnswer {
        std::optional<uint32_t> command_id;
        std::optional<std::string> text;
    };

    WindowState* find(WindowHandle window);
    WindowState const* find(WindowHandle window) const;
    Rect frame_insets(WindowState const& state) const;
    Rect client_rect_in_screen(WindowState const& state) const;
    Point next_cascade_position(MonitorInfo const& monitor);
    void apply_rect(WindowState& state, Rect rect);
    void apply_show(WindowHandle window, ShowCommand command);
    void follow_monitor_dpi();

    // The user's sizing, kept within the window's size limits.
    void user_size(WindowHandle window, Rect rect);
    void change_focus(WindowHandle window);
    void run_chain(WindowHandle window, Message const& message, size_t depth);
    void default_procedure(WindowHandle window, Message const& message);
    bool enqueue(QueueItem item);
    // The next queued item, if any; quit tells whether the loop was told to quit.
    std::optional<QueueItem> take_queued(bool& quit);
    void dispatch(QueueItem& item);
    void deliver_key(WindowHandle target, uint32_t virtual_key, bool pressed);
    bool translate_accelerator(WindowHandle target, uint32_t virtual_key);
    WindowHandle top_level_of(WindowHandle window) const;
    MenuHandle make_menu(bool popup);
    std::optional<MenuItemInfo> find_enabled_command(MenuHandle menu, uint32_t command_id, bool& found_disabled) const;
    void paint_menu_bar(WindowState& state);
    void record_popup(ShownPopup popup);
    DialogResult ask_modal_host(ModalHost& host, TaskDialog const& dialog);
    template<typename Notification>
    void notify(Notification notification);

    Options m_options;
    paths::HostProfile m_host_profile;
    std::map<std::string, WindowClass> m_classes;
    std::map<WindowHandle, std::unique_ptr<WindowState>> m_windows;
    WindowHandle m_next_handle { 0x10010 };
    WindowHandle m_focused { NO_WINDOW };
    int m_cascade_index { 0 };
    std::vector<ShownDialog> m_shown_dialogs;
    std::vector<std::string> m_opened_targets;
    std::deque<std::pair<DialogResult, bool>> m_dialog_answers;
    std::thread::id m_main_thread { std::this_thread::get_id() };

    std::map<MenuHandle, std::unique_ptr<MenuState>> m_menus;
    MenuHandle m_next_menu { 0x20010 };
    std::map<AcceleratorTableHandle, std::vector<AcceleratorEntry>> m_accelerator_tables;
    AcceleratorTableHandle m_next_accelerator_table { 0x30010 };
    std::set<uint16_t> m_keys_down;
    std::optional<ShownPopup> m_last_popup;
    size_t m_shown_popup_count { 0 };
    // Guarded by the queue's lock: driver answers and inputs come from any thread.
    std::deque<PopupAnswer> m_popup_answers;
    std::vector<KeyInput> m_sent_inputs;

    std::vector<DesktopObserver*> m_observers;
    std::atomic<LoopHost*> m_loop_host { nullptr };
    std::atomic<ModalHost*> m_modal_host { nullptr };
    std::function<Point()> m_pointer;

    mutable std::mutex m_queue_mutex;
    std::condition_variable m_queue_changed;
    std::deque<QueueItem> m_queue;
    bool m_quit { false };
    int m_exit_code { 0 };
};

}
