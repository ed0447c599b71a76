#pragma once

#include <cstdint>
#include <gtk/gtk.h>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "shell/desktop/VirtualDesktop.h"
#include "shell/presenter/NativeMenu.h"
#include "shell/presenter/HostedWindow.h"

namespace kesto::presenter {

// The real window of one top-level window of the desktop. The model's outer rectangle
// places the real frame (the window manager's frame may be thicker or thinner than the
// model's Windows frame), and the model's client area is the real window's content.
class NativeWindowWatch;

class PresentedWindow {
public:
    PresentedWindow(desktop::VirtualDesktop& desktop, desktop::WindowHandle window, NativeWindowWatch& native_windows);
    ~PresentedWindow();

    PresentedWindow(PresentedWindow const&) = delete;
    PresentedWindow& operator=(PresentedWindow const&) = delete;

    GtkWindow* window() const { return m_window; }

    void show_rect();
    void show_text();
    void show_icon();
    void show_state();
    // Maps the window now if it waits for the model's creation to end: what the person
    // must answer goes above it.
    void show_created();
    // What the window manager is told besides the rectangle: the frame, resizing and its
    // limits, stacking, whether the window takes the focus.
    void show_hints();
    void show_focus();
    // The menu bar above the content, its colours and the keys of its accelerators. A new
    // bar is shown whole; the same bar keeps its items, which follow the model item by item.
    void show_menu();
    // Whether one of the real menus shows this native menu (the bar or a submenu of it).
    bool shows_menu(desktop::MenuHandle menu) const { return m_menu_shells.contains(menu); }
    void show_menu_item_inserted(desktop::MenuHandle menu, uint32_t position);
    void show_menu_item_changed(desktop::MenuHandle menu, uint32_t position);
    void show_menu_item_removed(desktop::MenuHandle menu, uint32_t position);

    // Where the model's client origin is in the real window's own coordinates.
    desktop::Point content_offset() const { return { 0, menu_bar_height() }; }

    // The window follows the pointer while its primary button stays down.
    void start_move_drag();

    // The native window (the browser's) that carries the name becomes the content of a
    // child window of this one, whenever it appears: it lives in a real child window at the
    // child's place.
    void host(desktop::WindowHandle child, std::string const& native_window_name);
    void show_child_rect(desktop::WindowHandle child);
    // The native window leaves before its host goes, so that it is not destroyed with it.
    void child_destroyed(desktop::WindowHandle child);

private:
    static gboolean on_created(gpointer self);
    static gboolean on_open_menu(gpointer self);
    static gboolean on_move_drag_step(gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
    static GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer self);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, int x, int y, guint time, gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, int x, int y, guint time, gpointer self);
    static void on_drag_data(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData*, guint info, guint time, gpointer self);
    static gboolean on_drag_left(gpointer self);

    struct GrabbedKey {
        int keycode { 0 };
        unsigned x_modifiers { 0 };
        uint16_t virtual_key { 0 };
        uint8_t modifiers { 0 };
    };

    // A file drag over the window, from its first motion to its drop or its leaving. The
    // paths come with the drag's data, asked for at the first motion.
    struct FileDrag {
        desktop::WindowHandle target { desktop::NO_WINDOW };
        std::optional<std::vector<std::string>> paths;
        desktop::Point at;
        bool entered { false };
        std::optional<guint> dropped_at;
        guint leaving { 0 };
    };

    void person_configured();
    GdkWindowState real_state() const;
    // Tells the model the frame the window manager draws (_NET_FRAME_EXTENTS).
    void report_frame();
    // After the person's resize: the model's size, when the model did not take theirs.
    void take_model_size_back();
    void show_size_hints();
    void show_enabled();
    void show_full_screen();
    bool covers_its_monitor() const;
    desktop::WindowHandle drop_target_at(desktop::Point content_point) const;
    desktop::Point to_screen(int x, int y) const;
    void end_drag();
    int menu_bar_height() const;
    OnChosen menu_chosen() const;
    void show_menu_colors();
    void grab_accelerators();
    desktop::Point real_origin() const;
    void give_focus_to_hosted();
    void did_host();
    GdkRectangle child_area(desktop::WindowHandle child) const;

    desktop::VirtualDesktop& m_desktop;
    desktop::WindowHandle m_handle;
    GtkWindow* m_window { nullptr };
    GtkWidget* m_menu_bar { nullptr };
    // The native menu the bar shows, and the real menus of it and its submenus.
    desktop::MenuHandle m_shown_menu { desktop::NO_MENU };
    MenuShells m_menu_shells;
    // What the bar was last painted and grabbed with: unchanged, nothing is done again.
    std::optional<desktop::MenuBarColors> m_shown_colors;
    desktop::AcceleratorTableHandle m_grabbed_table { desktop::NO_ACCELERATOR_TABLE };
    bool m_access_keys_changed { false };
    GtkCssProvider* m_menu_colors { nullptr };
    // The accelerators' keys, grabbed on the real window: the page's window inside has the
    // keyboard, and a grab on an ancestor of the focus sees the keys first.
    std::vector<GrabbedKey> m_grabbed_keys;
    // Alt and the access key of a menu of the bar open that menu, as on the keys above.
    struct GrabbedMnemonic {
        int keycode { 0 };
        guint keyval { 0 };
    };
    std::vector<GrabbedMnemonic> m_grabbed_mnemonics;
    // The access key pressed with Alt, whose menu opens once the key is let go and its
    // grab has ended.
    std::optional<GrabbedMnemonic> m_pending_mnemonic;
    guint m_opening_menu { 0 };
    std::optional<FileDrag> m_drag;
    // A move with the pointer: where the pointer and the window's frame were when it began.
    struct MoveDrag {
        desktop::Point pointer_at_start;
        desktop::Point origin_at_start;
        desktop::Point origin;
        guint step { 0 };
    };
    std::optional<MoveDrag> m_move_drag;
    // What this side asked of the real window and has not seen answered yet, oldest first:
    // answers are no person's doing, even late ones that come after a newer request.
    std::deque<desktop::Point> m_requested_origins;
    std::deque<desktop::Size> m_requested_sizes;
    NativeWindowWatch& m_native_windows;
    std::map<desktop::WindowHandle, std::unique_ptr<HostedWindow>> m_hosted;
    // The real window is mapped once the model's creation is done, so that the window
    // manager finds every hint in place when it first sees it.
    guint m_awaiting_creation { 0 };
    // Over the content while the window is disabled: the browser's window takes its input
    // from X itself, so a window without output lies above it and takes the pointer.
    GdkWindow* m_input_cover { nullptr };
    bool m_full_screen { false };
    std::optional<desktop::Rect> m_reported_frame;
    // Lets work queued in the desktop tell whether this window is still there.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
