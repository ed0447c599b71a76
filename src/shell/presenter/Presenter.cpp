/*
 * Bridges the desktop model to GTK on X. open() pins GDK to its X11 backend and starts GTK.
 * present() then registers the presenter as the desktop's observer, loop host, modal host and
 * pointer source, hands over the current monitors and theme, and listens for their later changes.
 * Observer calls are routed by handle: each top-level window owns a PresentedWindow in m_windows,
 * and a child's changes go to the PresentedWindow of its top-level. Modal calls first show every
 * newly created window, then run GTK's dialog or menu inside the desktop's modal loop.
 */
#include "shell/presenter/Presenter.h"

#include <algorithm>
#include <cstring>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "shell/presenter/NativeMenu.h"
#include "shell/presenter/NativeWindowWatch.h"
#include "shell/presenter/PresentedDialog.h"
#include "shell/presenter/PresentedWindow.h"

namespace kesto::presenter {

using namespace desktop;

std::unique_ptr<Presenter> Presenter::open()
{
    // The page is a browser window reparented by its X id: the presenter is X11 only, and
    // under Wayland it runs through XWayland.
    gdk_set_allowed_backends("x11");
    // gtk_init_check returns false when no display can be opened, and the caller then gets no
    // presenter.
    if (!gtk_init_check(nullptr, nullptr))
        return nullptr;
    // Only members can name Private, so every Presenter comes from here, after GTK is initialized.
    return std::make_unique<Presenter>(Private {});
}

Presenter::Presenter(Private)
{
}

Presenter::~Presenter()
{
    // Drops the handlers present() connected with this as their data, so a later monitor or theme
    // change cannot reach a destroyed presenter.
    g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
    g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
    // m_desktop stays null when present() never ran, and then there is nothing to undo.
    if (m_desktop) {
        m_desktop->set_pointer(nullptr);
        m_desktop->set_modal_host(nullptr);
        m_desktop->set_loop_host(nullptr);
        m_desktop->remove_observer(*this);
    }
    // The windows go before the watch because each PresentedWindow was built with a reference to
    // *m_native_windows.
    m_windows.clear();
    m_native_windows.reset();
}

std::vector<MonitorInfo> Presenter::monitors() const
{
    std::vector<MonitorInfo> monitors;
    GdkDisplay* display = gdk_display_get_default();
    int const count = gdk_display_get_n_monitors(display);
    for (int index = 0; index < count; ++index) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, index);
        // An integer factor per monitor; 1 on an unscaled display.
        int const scale = gdk_monitor_get_scale_factor(monitor);
        GdkRectangle geometry {};
        GdkRectangle work_area {};
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work_area);
        // GDK speaks in scaled units; the model in device pixels.
        auto const rect = [scale](GdkRectangle const& area) {
            // A 1920×1080 area at (1920, 0) with scale 2 becomes 3840×2160 at (3840, 0).
            return Rect::from({ area.x * scale, area.y * scale }, { area.width * scale, area.height * scale });
        };
        // When GDK knows no model name, the monitor gets a numbered name counted from 1, so the
        // first is numbered 1.
        char const* model = gdk_monitor_get_model(monitor);
        monitors.push_back({
            .name = model && *model ? model : "\\\\.\\DISPLAY" + std::to_string(index + 1),
            .rect = rect(geometry),
            .work_area = rect(work_area),
            .dpi = static_cast<uint32_t>(DEFAULT_DPI * scale),
            .primary = gdk_monitor_is_primary(monitor) != FALSE,
        });
    }
    // X may name no primary monitor; the desktop needs one.
    if (!monitors.empty() && std::ranges::none_of(monitors, &MonitorInfo::primary))
        monitors.front().primary = true;
    return monitors;
}

Theme Presenter::theme() const
{
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    // Both settings are read in one call; the name comes back newly allocated and is freed once
    // tested.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    // A theme whose name contains "-dark", such as Adwaita-dark, counts as dark even when the
    // prefer-dark flag is off.
    bool const dark_theme = theme_name && std::strstr(theme_name, "-dark");
    g_free(theme_name);
    return prefer_dark || dark_theme ? Theme::Dark : Theme::Light;
}

void Presenter::present(VirtualDesktop& desktop)
{
    // m_desktop and the watch must exist before add_observer, since window_created uses both.
    m_desktop = &desktop;
    m_native_windows = std::make_unique<NativeWindowWatch>();
    desktop.add_observer(*this);
    desktop.set_loop_host(this);
    desktop.set_modal_host(this);
    desktop.set_pointer([] {
        GdkDisplay* display = gdk_display_get_default();
        int x = 0;
        int y = 0;
        gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x, &y);
        // GDK speaks in scaled units; the model in device pixels.
        GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
        // With no monitor under the point, the position is taken as unscaled.
        int const scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
        return Point { x * scale, y * scale };
    });
    // The current state is pushed once here; later changes arrive through the signals connected
    // below.
    desktop.change_monitors(monitors());
    desktop.change_system_theme(theme());
    g_signal_connect(gdk_screen_get_default(), "monitors-changed", G_CALLBACK(on_monitors_changed), this);
    for (char const* setting : { "notify::gtk-theme-name", "notify::gtk-application-prefer-dark-theme" })
        g_signal_connect(gtk_settings_get_default(), setting, G_CALLBACK(on_theme_changed), this);
}

void Presenter::on_monitors_changed(GdkScreen*, gpointer self)
{
    auto& presenter = *static_cast<Presenter*>(self);
    // Connected only in present(), so m_desktop is set whenever this runs.
    presenter.m_desktop->change_monitors(presenter.monitors());
}

void Presenter::on_theme_changed(GObject*, GParamSpec*, gpointer self)
{
    auto& presenter = *static_cast<Presenter*>(self);
    // One theme switch can notify both settings; the comparison keeps an unchanged theme from
    // being reported twice.
    if (presenter.theme() != presenter.m_desktop->system_theme())
        presenter.m_desktop->change_system_theme(presenter.theme());
}

void Presenter::wait()
{
    // Blocks until at least one source has been dispatched, or until wake() interrupts it.
    g_main_context_iteration(nullptr, TRUE);
}

void Presenter::dispatch_pending()
{
    // Runs whatever is ready without blocking, and returns once a pass dispatches nothing.
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

void Presenter::wake()
{
    // Makes a wait() blocked in the loop return.
    g_main_context_wakeup(nullptr);
}

PresentedWindow* Presenter::presented(WindowHandle window)
{
    auto it = m_windows.find(window);
    // Null for a child window or an unknown handle, since only top-levels are kept.
    return it == m_windows.end() ? nullptr : it->second.get();
}

WindowHandle Presenter::top_level_of(WindowHandle window) const
{
    // Climbs parents until one has none. A top-level returns itself, and NO_WINDOW returns
    // NO_WINDOW.
    while (window != NO_WINDOW && m_desktop->parent(window) != NO_WINDOW)
        window = m_desktop->parent(window);
    return window;
}

void Presenter::window_created(WindowHandle window)
{
    // Only top-levels get a real window; children are drawn inside their top-level's.
    if (m_desktop->parent(window) != NO_WINDOW)
        return;
    m_windows.emplace(window, std::make_unique<PresentedWindow>(*m_desktop, window, *m_native_windows));
}

void Presenter::window_destroyed(WindowHandle window)
{
    // Nothing erased means the handle was a child. Its top-level, if still shown, drops what it
    // kept for it.
    if (m_windows.erase(window) == 0) {
        if (auto* top = presented(top_level_of(window)))
            top->child_destroyed(window);
    }
}

void Presenter::window_rect_changed(WindowHandle window)
{
    // A top-level moves its real window; a child's new rectangle goes to its top-level.
    if (auto* shown = presented(window))
        shown->show_rect();
    else if (auto* top = presented(top_level_of(window)))
        top->show_child_rect(window);
}

void Presenter::window_text_changed(WindowHandle window)
{
    if (auto* shown = presented(window))
        shown->show_text();
}

void Presenter::window_icon_changed(WindowHandle window)
{
    if (auto* shown = presented(window))
        shown->show_icon();
}

void Presenter::window_state_changed(WindowHandle window)
{
    if (auto* shown = presented(window))
        shown->show_state();
}

void Presenter::window_hints_changed(WindowHandle window)
{
    if (auto* shown = presented(window))
        shown->show_hints();
}

void Presenter::focus_changed(WindowHandle window)
{
    // Focus on any window, child or not, is shown by its top-level.
    if (auto* shown = presented(top_level_of(window)))
        shown->show_focus();
}

void Presenter::native_window_expected(std::string const& name)
{
    m_native_windows->expect(name);
}

void Presenter::native_window_changed(WindowHandle window)
{
    auto* top = presented(top_level_of(window));
    if (!top)
        return;
    // A name means the child now hosts a native window of that name; none means it hosts nothing,
    // and it is handled like a destroyed child.
    if (auto const name = m_desktop->native_window_name(window))
        top->host(window, *name);
    else
        top->child_destroyed(window);
}

void Presenter::menu_changed(WindowHandle window)
{
    if (auto* shown = presented(window))
        shown->show_menu();
}

std::vector<PresentedWindow*> Presenter::windows_showing(MenuHandle menu) const
{
    std::vector<PresentedWindow*> windows;
    // A menu can be shown by more than one top-level, so every one is asked.
    for (auto const& [handle, shown] : m_windows) {
        if (shown->shows_menu(menu))
            windows.push_back(shown.get());
    }
    return windows;
}

void Presenter::menu_item_inserted(MenuHandle menu, uint32_t position)
{
    for (auto* shown : windows_showing(menu))
        shown->show_menu_item_inserted(menu, position);
}

void Presenter::menu_item_changed(MenuHandle menu, uint32_t position)
{
    for (auto* shown : windows_showing(menu))
        shown->show_menu_item_changed(menu, position);
}

void Presenter::menu_item_removed(MenuHandle menu, uint32_t position)
{
    for (auto* shown : windows_showing(menu))
        shown->show_menu_item_removed(menu, position);
}

void Presenter::show_created_windows()
{
    // Runs over every top-level, whichever the modal call belongs to.
    for (auto const& [handle, shown] : m_windows)
        shown->show_created();
}

DialogResult Presenter::run_task_dialog(TaskDialog const& dialog)
{
    show_created_windows();
    auto* owner = presented(top_level_of(dialog.owner));
    // A dialog whose owner has no real window is shown without a parent.
    return presenter::run_task_dialog(*m_desktop, owner ? owner->window() : nullptr, dialog);
}

void Presenter::start_move_drag(WindowHandle window)
{
    if (auto* shown = presented(window))
        shown->start_move_drag();
}

namespace {

// Sets the flag that ends the modal loop started in run_popup_menu.
void on_menu_closed(GtkMenuShell*, gpointer closed)
{
    *static_cast<bool*>(closed) = true;
}

}

uint32_t Presenter::run_popup_menu(MenuHandle menu, Point screen_point, WindowHandle owner)
{
    show_created_windows();
    auto* shown = presented(top_level_of(owner));
    // 0 is also the answer when the menu closes with no choice, so the caller cannot tell the two
    // apart.
    if (!shown || !gtk_widget_get_visible(GTK_WIDGET(shown->window())))
        return 0;
    uint32_t chosen = 0;
    bool closed = false;
    GtkWidget* popup = gtk_menu_new();
    // The callback stores the chosen command id in chosen, which this function returns.
    fill_menu(GTK_MENU_SHELL(popup), m_desktop->menu_tree(menu), [&chosen](uint32_t command_id) { chosen = command_id; });
    gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(shown->window()), nullptr);
    // GTK tells the choice right after the menu closed, in the same turn of its loop.
    g_signal_connect(popup, "deactivate", G_CALLBACK(on_menu_closed), &closed);
    // The point, from the model's client area to the real window's.
    Point const content = m_desktop->client_to_screen(top_level_of(owner), { 0, 0 });
    // Client origin on screen (100, 50), content offset (0, 24) and point (130, 70) give (30, 44)
    // in the real window.
    Point const offset = shown->content_offset();
    GdkRectangle const at { screen_point.x - content.x + offset.x, screen_point.y - content.y + offset.y, 1, 1 };
    // The menu opens at a 1×1 rectangle at that point, its top-left corner on the point.
    gtk_menu_popup_at_rect(GTK_MENU(popup), gtk_widget_get_window(GTK_WIDGET(shown->window())), &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    // A pop-up that could not take the pointer (another program holds it) never opened.
    if (gtk_widget_get_visible(popup))
        m_desktop->run_modal_loop([&closed] { return closed; });
    // The handler writes through a pointer to the local closed, so it is disconnected before this
    // frame ends.
    g_signal_handlers_disconnect_by_data(popup, &closed);
    gtk_widget_destroy(popup);
    return chosen;
}

}
