#include "shell/presenter/PresentedWindow.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "base/Image.h"
#include "base/Utf.h"
#include "shell/presenter/KeySymbols.h"
#include "shell/presenter/NativeMenu.h"
#include "shell/presenter/Pixbufs.h"
#include "shell/presenter/XWindows.h"

namespace kesto::presenter {

using namespace desktop;

namespace {

constexpr size_t REMEMBERED_REQUESTS = 8;

template<typename Value>
void remember(std::deque<Value>& requests, Value const& value)
{
    if (!requests.empty() && requests.back() == value)
        return;
    requests.push_back(value);
    if (requests.size() > REMEMBERED_REQUESTS)
        requests.pop_front();
}

// Whether the value answers one of the requests; the older ones are done. The one
// answered stays: GTK may report the same size more than once.
template<typename Value>
bool answered(std::deque<Value>& requests, Value const& value)
{
    auto const found = std::ranges::find(requests, value);
    if (found == requests.end())
        return false;
    requests.erase(requests.begin(), found);
    return true;
}

// Frames, iconifying and maximizing are a window manager's work; a bare X server (a test's
// Xvfb) has none, and its windows are just their content.
bool has_window_manager()
{
    return gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(), gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"))
        || gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(), gdk_atom_intern_static_string("_NET_WM_STATE"));
}

struct PointerState {
    Point at;
    bool primary_down { false };
};

// Where the pointer is on the screen, in device pixels, and whether its first button is down.
PointerState pointer_state()
{
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y, &mask);
    return { { root_x, root_y }, (mask & Button1Mask) != 0 };
}

}

PresentedWindow::PresentedWindow(VirtualDesktop& desktop, WindowHandle window, NativeWindowWatch& native_windows)
    : m_desktop(desktop)
    , m_handle(window)
    , m_window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)))
    , m_native_windows(native_windows)
{
    // The model's sizes are the content's: nothing of GTK's own may ask for more room.
    gtk_widget_set_size_request(GTK_WIDGET(m_window), 1, 1);
    // The menu bar sits at the top; the page's windows are placed below it by hand.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    m_menu_bar = gtk_menu_bar_new();
    gtk_widget_set_name(m_menu_bar, ("kesto-menu-bar-" + std::to_string(window)).c_str());
    gtk_widget_set_no_show_all(m_menu_bar, TRUE);
    gtk_box_pack_start(GTK_BOX(column), m_menu_bar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), column);
    gtk_widget_show(column);

    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(on_focus_out), this);
    // Files dragged from other programs (XDND) land on the real window, which holds the
    // page's: the page itself never sees them, and cannot navigate to a dropped file.
    static GtkTargetEntry const uri_list { const_cast<gchar*>("text/uri-list"), 0, 0 };
    gtk_drag_dest_set(GTK_WIDGET(m_window), GtkDestDefaults {}, &uri_list, 1, GDK_ACTION_COPY);
    g_signal_connect(m_window, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(m_window, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(m_window, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(m_window, "drag-data-received", G_CALLBACK(on_drag_data), this);

    show_text();
    show_icon();
    show_hints();
    // Realizes the window, whose keys can be grabbed from then on.
    show_menu();
    gdk_window_add_filter(gtk_widget_get_window(GTK_WIDGET(m_window)), on_x_event, this);
    // The creator sets the rest (size limits, stacking) right after the window exists.
    m_awaiting_creation = g_idle_add(on_created, this);
}

gboolean PresentedWindow::on_created(gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    presented.m_awaiting_creation = 0;
    presented.show_state();
    if (presented.m_desktop.foreground_window() == presented.m_handle)
        presented.show_focus();
    return G_SOURCE_REMOVE;
}

void PresentedWindow::show_created()
{
    if (!m_awaiting_creation)
        return;
    g_source_remove(m_awaiting_creation);
    on_created(this);
}

PresentedWindow::~PresentedWindow()
{
    m_hosted.clear();
    g_signal_handlers_disconnect_by_data(m_window, this);
    if (m_awaiting_creation)
        g_source_remove(m_awaiting_creation);
    if (m_opening_menu)
        g_source_remove(m_opening_menu);
    if (m_move_drag)
        g_source_remove(m_move_drag->step);
    if (m_input_cover)
        gdk_window_destroy(m_input_cover);
    if (m_drag && m_drag->leaving)
        g_source_remove(m_drag->leaving);
    gdk_window_remove_filter(gtk_widget_get_window(GTK_WIDGET(m_window)), on_x_event, this);
    if (m_menu_colors) {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_menu_colors));
        g_object_unref(m_menu_colors);
    }
    gtk_widget_destroy(GTK_WIDGET(m_window));
    // Gone from the screen now, even if the loop does not turn again (the last window).
    gdk_display_flush(gdk_display_get_default());
}

// The states in which a window manager decides the window's rectangle.
static constexpr GdkWindowState MANAGED_STATES = GdkWindowState(GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN
    | GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_TOP_TILED | GDK_WINDOW_STATE_BOTTOM_TILED | GDK_WINDOW_STATE_LEFT_TILED | GDK_WINDOW_STATE_RIGHT_TILED);

GdkWindowState PresentedWindow::real_state() const
{
    return gtk_widget_get_realized(GTK_WIDGET(m_window)) ? gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(m_window))) : GdkWindowState {};
}

void PresentedWindow::show_rect()
{
    if (m_desktop.is_minimized(m_handle))
        return;
    // The manager's maximized, full-screen or minimized rectangle is the real one: the
    // model's own is never pushed over it.
    if (has_window_manager() && (m_desktop.is_maximized(m_handle) || (real_state() & MANAGED_STATES))) {
        show_size_hints();
        return;
    }
    Point const origin = real_origin();
    Size const client = m_desktop.client_size(m_handle);
    Size const real { client.width, client.height + menu_bar_height() };
    remember(m_requested_origins, origin);
    remember(m_requested_sizes, real);
    show_size_hints();
    gtk_window_move(m_window, origin.x, origin.y);
    gtk_window_resize(m_window, std::max(1, real.width), std::max(1, real.height));
    show_full_screen();
}

// The model's frame is the manager's real one, so that the page's inner position is where
// the page really is; the menu bar lies between the frame and the client area.
void PresentedWindow::report_frame()
{
    if (!gtk_widget_get_realized(GTK_WIDGET(m_window)))
        return;
    auto const extents = x11::frame_extents(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(m_window))));
    if (!extents)
        return;
    Rect const insets { extents->left, extents->top + menu_bar_height(), extents->right, extents->bottom };
    if (insets == m_reported_frame)
        return;
    m_reported_frame = insets;
    m_desktop.change_window_frame(m_handle, insets);
}

int PresentedWindow::menu_bar_height() const
{
    if (!gtk_widget_get_visible(m_menu_bar))
        return 0;
    int minimum = 0;
    int natural = 0;
    gtk_widget_get_preferred_height(m_menu_bar, &minimum, &natural);
    return natural;
}

OnChosen PresentedWindow::menu_chosen() const
{
    // A click is the model's menu click: it decides whether the item may be chosen.
    return [&desktop = m_desktop, window = m_handle](uint32_t command_id) {
        desktop.click_menu_item(window, command_id);
    };
}

void PresentedWindow::show_menu()
{
    MenuHandle const menu = m_desktop.window_menu(m_handle);
    bool const new_bar = menu != m_shown_menu || (menu != NO_MENU && !m_menu_shells.contains(menu));
    if (new_bar) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(m_menu_bar));
        for (GList* item = items; item; item = item->next)
            gtk_widget_destroy(GTK_WIDGET(item->data));
        g_list_free(items);
        m_menu_shells.clear();
        m_shown_menu = menu;
        if (menu == NO_MENU) {
            gtk_widget_hide(m_menu_bar);
        } else {
            m_menu_shells[menu] = m_menu_bar;
            fill_menu(GTK_MENU_SHELL(m_menu_bar), m_desktop.menu_tree(menu), menu_chosen(), &m_menu_shells);
            gtk_widget_show(m_menu_bar);
        }
    }
    // Painting and grabbing cost as much as the bar is long: only what changed is done again.
    if (auto const colors = m_desktop.menu_bar_colors(m_handle); colors != m_shown_colors) {
        m_shown_colors = colors;
        show_menu_colors();
    }
    // The first grab also realizes the window.
    if (new_bar || m_access_keys_changed || m_desktop.window_accelerator_table(m_handle) != m_grabbed_table || !gtk_widget_get_realized(GTK_WIDGET(m_window))) {
        m_access_keys_changed = false;
        grab_accelerators();
    }
    report_frame();
    show_rect();
    for (auto const& [child, hosted] : m_hosted)
        show_child_rect(child);
}

namespace {

// The real item at a position of a real menu, if there is one.
GtkWidget* menu_child(GtkWidget* shell, uint32_t position)
{
    GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
    auto* item = static_cast<GtkWidget*>(g_list_nth_data(items, position));
    g_list_free(items);
    return item;
}

}

void PresentedWindow::show_menu_item_inserted(MenuHandle menu, uint32_t position)
{
    auto shell = m_menu_shells.find(menu);
    auto const info = m_desktop.menu_item_info(menu, position);
    if (shell == m_menu_shells.end() || !info)
        return;
    VirtualDesktop::MenuEntry const entry { *info, info->submenu != NO_MENU ? m_desktop.menu_tree(info->submenu) : std::vector<VirtualDesktop::MenuEntry> {} };
    gtk_menu_shell_insert(GTK_MENU_SHELL(shell->second), make_menu_item(entry, menu_chosen(), &m_menu_shells), static_cast<gint>(position));
    // The bar's access keys are grabbed once the bar is drawn.
    if (menu == m_shown_menu && access_keyval(info->text))
        m_access_keys_changed = true;
}

void PresentedWindow::show_menu_item_removed(MenuHandle menu, uint32_t position)
{
    auto shell = m_menu_shells.find(menu);
    if (shell == m_menu_shells.end())
        return;
    if (GtkWidget* item = menu_child(shell->second, position)) {
        // Whatever the item's access key was, the bar's are grabbed anew once it is drawn.
        if (menu == m_shown_menu)
            m_access_keys_changed = true;
        gtk_widget_destroy(item);
    }
}

void PresentedWindow::show_menu_item_changed(MenuHandle menu, uint32_t position)
{
    auto shell = m_menu_shells.find(menu);
    auto const info = m_desktop.menu_item_info(menu, position);
    if (shell == m_menu_shells.end() || !info)
        return;
    GtkWidget* item = menu_child(shell->second, position);
    if (!item)
        return;
    // A submenu that stays keeps its real menu, which follows its own items.
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    bool const same_submenu = submenu && info->submenu != NO_MENU && m_menu_shells.contains(info->submenu) && m_menu_shells.at(info->submenu) == submenu;
    if (same_submenu) {
        g_object_ref(submenu);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), nullptr);
    }
    gtk_widget_destroy(item);
    VirtualDesktop::MenuEntry entry { *info, {} };
    if (!same_submenu && info->submenu != NO_MENU)
        entry.submenu = m_desktop.menu_tree(info->submenu);
    if (same_submenu)
        entry.info.submenu = NO_MENU;
    GtkWidget* replacement = make_menu_item(entry, menu_chosen(), &m_menu_shells);
    if (same_submenu) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(replacement), submenu);
        g_object_unref(submenu);
    }
    gtk_menu_shell_insert(GTK_MENU_SHELL(shell->second), replacement, static_cast<gint>(position));
    if (menu == m_shown_menu)
        m_access_keys_changed = true;
}

void PresentedWindow::show_menu_colors()
{
    if (m_menu_colors) {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_menu_colors));
        g_object_unref(m_menu_colors);
        m_menu_colors = nullptr;
    }
    auto const colors = m_desktop.menu_bar_colors(m_handle);
    if (!colors)
        return;
    auto const css = [](Rgb const& color) { return "rgb(" + std::to_string(color.red) + "," + std::to_string(color.green) + "," + std::to_string(color.blue) + ")"; };
    std::string const bar = "#kesto-menu-bar-" + std::to_string(m_handle);
    std::string const style = bar + " { background: " + css(colors->background) + "; border-bottom: 1px solid " + css(colors->bottom_line) + "; box-shadow: none; }\n"
        + bar + " > menuitem { color: " + css(colors->text) + "; }\n"
        + bar + " > menuitem:hover { background: " + css(colors->hot_background) + "; box-shadow: none; }\n"
        + bar + " > menuitem:disabled { color: " + css(colors->disabled_text) + "; }\n"
        + bar + " > menuitem label { color: inherit; }\n";
    m_menu_colors = gtk_css_provider_new();
    gtk_css_provider_load_from_data(m_menu_colors, style.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_menu_colors), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void PresentedWindow::grab_accelerators()
{
    gtk_widget_realize(GTK_WIDGET(m_window));
    GdkWindow* real = gtk_widget_get_window(GTK_WIDGET(m_window));
    Display* display = GDK_WINDOW_XDISPLAY(real);
    Window const window = GDK_WINDOW_XID(real);
    GdkDisplay* gdk_display = gdk_window_get_display(real);
    gdk_x11_display_error_trap_push(gdk_display);
    XUngrabKey(display, AnyKey, AnyModifier, window);
    // Caps Lock and Num Lock change nothing of a shortcut.
    auto const grab = [&](int keycode, unsigned x_modifiers) {
        for (unsigned const locks : { 0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask) })
            XGrabKey(display, keycode, x_modifiers | locks, window, False, GrabModeAsync, GrabModeAsync);
    };
    m_grabbed_keys.clear();
    m_grabbed_table = m_desktop.window_accelerator_table(m_handle);
    for (auto const& entry : m_desktop.accelerator_entries(m_grabbed_table)) {
        auto const symbol = key_symbol(entry.key);
        int const keycode = symbol ? XKeysymToKeycode(display, *symbol) : 0;
        if (keycode == 0)
            continue;
        GrabbedKey key { .keycode = keycode, .x_modifiers = 0, .virtual_key = entry.key, .modifiers = 0 };
        for (auto const& [flag, x_modifier, model_modifier] : { std::tuple { accelerator_flag::CONTROL, ControlMask, modifier::CONTROL },
                 { accelerator_flag::SHIFT, ShiftMask, modifier::SHIFT }, { accelerator_flag::ALT, Mod1Mask, modifier::ALT } }) {
            if (entry.flags & flag) {
                key.x_modifiers |= x_modifier;
                key.modifiers |= model_modifier;
            }
        }
        grab(keycode, key.x_modifiers);
        m_grabbed_keys.push_back(key);
    }
    m_grabbed_mnemonics.clear();
    if (MenuHandle const menu = m_desktop.window_menu(m_handle); menu != NO_MENU) {
        for (uint32_t position = 0; position < m_desktop.menu_item_count(menu); ++position) {
            auto const info = m_desktop.menu_item_info(menu, position);
            auto const keyval = info ? access_keyval(info->text) : std::nullopt;
            int const keycode = keyval ? XKeysymToKeycode(display, *keyval) : 0;
            if (keycode == 0)
                continue;
            grab(keycode, Mod1Mask);
            m_grabbed_mnemonics.push_back({ keycode, *keyval });
        }
    }
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

// A grabbed key comes as a core X event, which GDK (reading the input extension's events)
// would not turn into a key press of its own: it is taken here, before GDK sees it.
GdkFilterReturn PresentedWindow::on_x_event(GdkXEvent* native, GdkEvent*, gpointer self)
{
    auto const& event = *static_cast<XEvent const*>(native);
    if (event.type == PropertyNotify && x11::is_frame_extents_atom(event.xproperty.atom)) {
        static_cast<PresentedWindow*>(self)->report_frame();
        return GDK_FILTER_CONTINUE;
    }
    if (event.type != KeyPress && event.type != KeyRelease)
        return GDK_FILTER_CONTINUE;
    auto& presented = *static_cast<PresentedWindow*>(self);
    unsigned const held = event.xkey.state & (ControlMask | ShiftMask | Mod1Mask);
    for (auto const& key : presented.m_grabbed_keys) {
        if (static_cast<unsigned>(key.keycode) != event.xkey.keycode || key.x_modifiers != held)
            continue;
        // The key goes through the model as a key press, where the accelerator table
        // makes the command of it, as it does for every key the model hears.
        if (event.type == KeyPress)
            presented.m_desktop.press_keys(presented.m_handle, key.modifiers, key.virtual_key);
        return GDK_FILTER_REMOVE;
    }
    // An accelerator on the same keys goes first, as the window system translates
    // accelerators before menus hear of access keys.
    for (auto const& mnemonic : presented.m_grabbed_mnemonics) {
        if (static_cast<unsigned>(mnemonic.keycode) != event.xkey.keycode)
            continue;
        if (event.type == KeyPress) {
            if (held != Mod1Mask)
                continue;
            presented.m_pending_mnemonic = mnemonic;
            return GDK_FILTER_REMOVE;
        }
        // The menu takes the keyboard, which the key's own grab holds until it is let go
        // (Alt may be let go first).
        if (!presented.m_pending_mnemonic || presented.m_pending_mnemonic->keycode != mnemonic.keycode)
            continue;
        if (presented.m_desktop.is_enabled(presented.m_handle) && !presented.m_opening_menu)
            presented.m_opening_menu = g_idle_add(on_open_menu, self);
        else
            presented.m_pending_mnemonic.reset();
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

gboolean PresentedWindow::on_open_menu(gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    presented.m_opening_menu = 0;
    auto const mnemonic = *std::exchange(presented.m_pending_mnemonic, std::nullopt);
    // As GTK's own key press: the window finds the menu by its access key, and the menu
    // takes the press as what opened it.
    GdkWindow* real = gtk_widget_get_window(GTK_WIDGET(presented.m_window));
    GdkEvent* press = gdk_event_new(GDK_KEY_PRESS);
    press->key.window = GDK_WINDOW(g_object_ref(real));
    press->key.time = GDK_CURRENT_TIME;
    press->key.state = GDK_MOD1_MASK;
    press->key.keyval = mnemonic.keyval;
    press->key.hardware_keycode = static_cast<guint16>(mnemonic.keycode);
    gdk_event_set_device(press, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(real))));
    gtk_main_do_event(press);
    gdk_event_free(press);
    return G_SOURCE_REMOVE;
}

// Where the real window goes: its frame where the model's frame is, or, with no window
// manager to draw a frame, its content where the model's content is.
Point PresentedWindow::real_origin() const
{
    if (has_window_manager())
        return m_desktop.window_rect(m_handle).origin();
    Point const content = m_desktop.client_to_screen(m_handle, { 0, 0 });
    return { content.x, content.y - menu_bar_height() };
}

void PresentedWindow::show_text()
{
    gtk_window_set_title(m_window, utf16_to_utf8(m_desktop.window_text(m_handle)).c_str());
}

void PresentedWindow::show_icon()
{
    auto const icon = m_desktop.window_icon(m_handle);
    if (!icon || icon->width() == 0 || icon->height() == 0 || !icon->check_layout()) {
        gtk_window_set_icon(m_window, nullptr);
        return;
    }
    GdkPixbuf* pixbuf = pixbuf_of(*icon);
    gtk_window_set_icon(m_window, pixbuf);
    g_object_unref(pixbuf);
}

void PresentedWindow::show_state()
{
    if (m_awaiting_creation)
        return;
    show_enabled();
    bool const visible = (m_desktop.window_style(m_handle) & style::VISIBLE) != 0;
    bool const minimized = m_desktop.is_minimized(m_handle);
    // With no window manager to iconify it, a minimized window is simply not on the screen.
    // A manager that keeps no hidden windows (no task bar to bring one back) is still
    // asked, and the window stays where the person can reach it.
    if (!visible || (minimized && !has_window_manager())) {
        gtk_widget_hide(GTK_WIDGET(m_window));
        return;
    }
    GdkWindowState const real = gtk_widget_get_realized(GTK_WIDGET(m_window))
        ? gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(m_window)))
        : GdkWindowState {};
    bool const maximized = m_desktop.is_maximized(m_handle);
    if (maximized != ((real & GDK_WINDOW_STATE_MAXIMIZED) != 0)) {
        if (maximized)
            gtk_window_maximize(m_window);
        else
            gtk_window_unmaximize(m_window);
    }
    if (!gtk_widget_get_visible(GTK_WIDGET(m_window)))
        gtk_widget_show(GTK_WIDGET(m_window));
    if (minimized != ((real & GDK_WINDOW_STATE_ICONIFIED) != 0)) {
        if (minimized)
            gtk_window_iconify(m_window);
        else
            gtk_window_deiconify(m_window);
    }
    // A window manager does the rest; without one, the rectangle the model gave a
    // maximized or restored window is all there is to see.
    show_rect();
}

void PresentedWindow::show_focus()
{
    if (gtk_widget_get_visible(GTK_WIDGET(m_window)) && !gtk_window_is_active(m_window))
        gtk_window_present(m_window);
}

GdkRectangle PresentedWindow::child_area(WindowHandle child) const
{
    // The model gives a child's rectangle on the desktop; GDK wants it in the content.
    Rect const rect = m_desktop.window_rect(child);
    Point const origin = m_desktop.client_to_screen(m_handle, { 0, 0 });
    return { rect.left - origin.x, rect.top - origin.y + menu_bar_height(), std::max(1, rect.width()), std::max(1, rect.height()) };
}

void PresentedWindow::host(WindowHandle child, std::string const& native_window_name)
{
    m_hosted.erase(child);
    gtk_widget_realize(GTK_WIDGET(m_window));
    m_hosted[child] = std::make_unique<HostedWindow>(m_native_windows, gtk_widget_get_window(GTK_WIDGET(m_window)), child_area(child), native_window_name, [this] { did_host(); });
}

void PresentedWindow::did_host()
{
    if (m_input_cover && gdk_window_is_visible(m_input_cover))
        gdk_window_raise(m_input_cover);
    if (gtk_window_is_active(m_window))
        give_focus_to_hosted();
}

void PresentedWindow::show_child_rect(WindowHandle child)
{
    if (auto it = m_hosted.find(child); it != m_hosted.end())
        it->second->place(child_area(child));
}

void PresentedWindow::child_destroyed(WindowHandle child)
{
    m_hosted.erase(child);
}

void PresentedWindow::start_move_drag()
{
    if (m_move_drag)
        return;
    auto const pointer = pointer_state();
    // Let go already: that was a click, not a drag.
    if (!pointer.primary_down)
        return;
    Point const origin = m_desktop.window_rect(m_handle).origin();
    // The browser holds the pointer from the press to its release (X's implicit grab), so
    // neither this program nor a window manager can grab it for a move: the pointer is
    // read instead, about as often as a screen refreshes, while the drag lasts.
    constexpr guint STEP_MILLISECONDS = 16;
    m_move_drag = MoveDrag { .pointer_at_start = pointer.at, .origin_at_start = origin, .origin = origin, .step = g_timeout_add(STEP_MILLISECONDS, on_move_drag_step, this) };
}

gboolean PresentedWindow::on_move_drag_step(gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    auto& drag = *presented.m_move_drag;
    auto const pointer = pointer_state();
    // The model moves the window, as the person's move; the real one follows the model.
    Point const origin { drag.origin_at_start.x + pointer.at.x - drag.pointer_at_start.x, drag.origin_at_start.y + pointer.at.y - drag.pointer_at_start.y };
    if (origin != drag.origin) {
        drag.origin = origin;
        presented.m_desktop.user_move(presented.m_handle, origin);
    }
    if (pointer.primary_down)
        return G_SOURCE_CONTINUE;
    presented.m_move_drag.reset();
    return G_SOURCE_REMOVE;
}

// The person types into the page: the keyboard goes to the browser's window inside.
void PresentedWindow::give_focus_to_hosted()
{
    if (!m_desktop.is_enabled(m_handle))
        return;
    for (auto const& [child, hosted] : m_hosted) {
        if (!m_desktop.is_visible(child) || !hosted->is_hosted())
            continue;
        hosted->give_focus();
        return;
    }
}

gboolean PresentedWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self)
{
    // The model decides whether the window goes; the real one goes when it does.
    auto& presented = *static_cast<PresentedWindow*>(self);
    presented.m_desktop.click_close_box(presented.m_handle);
    return TRUE;
}

gboolean PresentedWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self)
{
    static_cast<PresentedWindow*>(self)->person_configured();
    return FALSE;
}

void PresentedWindow::person_configured()
{
    report_frame();
    // What the manager shows while it minimizes (an animation, an icon's place) is no move.
    if (m_desktop.is_minimized(m_handle) || (real_state() & GDK_WINDOW_STATE_ICONIFIED))
        return;
    // In the manager's own states its rectangle is news, whatever was asked before.
    if (real_state() & MANAGED_STATES) {
        m_requested_origins.clear();
        m_requested_sizes.clear();
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(m_window, &x, &y);
    gtk_window_get_size(m_window, &width, &height);
    Size const size { width, height };
    Point const origin { x, y };
    // The real window answering this side's own request is no news for the model.
    Size const client { width, height - menu_bar_height() };
    if (!answered(m_requested_sizes, size) && client != m_desktop.client_size(m_handle)) {
        m_desktop.user_resize_client(m_handle, client);
        // The model may keep the size it has (its limits, with no window manager to hold the
        // person to them): the real window then takes the model's back.
        m_desktop.post_task([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (!alive.expired())
                take_model_size_back();
        });
    }
    if (!answered(m_requested_origins, origin) && origin != real_origin()) {
        // The model moves its frame: without a real one, by the content's offset in it.
        Point outer = origin;
        if (!has_window_manager()) {
            Point const content = m_desktop.client_to_screen(m_handle, { 0, 0 });
            Rect const frame = m_desktop.window_rect(m_handle);
            outer = { origin.x - (content.x - frame.left), origin.y + menu_bar_height() - (content.y - frame.top) };
        }
        m_desktop.user_move(m_handle, outer);
    }
}

void PresentedWindow::take_model_size_back()
{
    if (m_desktop.is_minimized(m_handle))
        return;
    Size const client = m_desktop.client_size(m_handle);
    Size const real { client.width, client.height + menu_bar_height() };
    int width = 0;
    int height = 0;
    gtk_window_get_size(m_window, &width, &height);
    if (width == real.width && height == real.height)
        return;
    // GTK asks the X server again only for a size other than the one it asked for last,
    // which this one may be: the real window is told directly.
    remember(m_requested_sizes, real);
    gdk_window_resize(gtk_widget_get_window(GTK_WIDGET(m_window)), std::max(1, real.width), std::max(1, real.height));
}

gboolean PresentedWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    // The rectangle that comes with a change of state is the manager's, not an answer to
    // an earlier request of the same size (a restore to the size asked for long before).
    if (event->changed_mask & MANAGED_STATES) {
        presented.m_requested_origins.clear();
        presented.m_requested_sizes.clear();
    }
    auto& desktop = presented.m_desktop;
    WindowHandle const window = presented.m_handle;
    bool const iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    bool const maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED && iconified != desktop.is_minimized(window))
        desktop.user_show(window, iconified ? ShowCommand::Minimize : ShowCommand::Restore);
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED && !iconified && maximized != desktop.is_maximized(window))
        desktop.user_show(window, maximized ? ShowCommand::Maximize : ShowCommand::Restore);
    return FALSE;
}

gboolean PresentedWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self)
{
    // Told each time, and weighed when the loop applies it: a focus change still queued
    // would make the model's present state the wrong one to compare with.
    auto& presented = *static_cast<PresentedWindow*>(self);
    presented.m_desktop.user_activate(presented.m_handle);
    presented.give_focus_to_hosted();
    return FALSE;
}

gboolean PresentedWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    presented.m_desktop.user_deactivate(presented.m_handle);
    return FALSE;
}

// ^ File drops

Point PresentedWindow::to_screen(int x, int y) const
{
    Point const content = m_desktop.client_to_screen(m_handle, { 0, 0 });
    return { content.x + x, content.y + y - menu_bar_height() };
}

WindowHandle PresentedWindow::drop_target_at(Point screen_point) const
{
    for (WindowHandle const child : m_desktop.children(m_handle)) {
        if (!m_desktop.is_drop_target(child) || !m_desktop.is_visible(child))
            continue;
        Point const origin = m_desktop.client_to_screen(child, { 0, 0 });
        if (Rect::from(origin, m_desktop.client_size(child)).contains(screen_point))
            return child;
    }
    return NO_WINDOW;
}

void PresentedWindow::end_drag()
{
    if (m_drag && m_drag->leaving)
        g_source_remove(m_drag->leaving);
    m_drag.reset();
}

gboolean PresentedWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    Point const at = presented.to_screen(x, y);
    WindowHandle const target = presented.drop_target_at(at);
    if (!presented.m_drag) {
        if (target == NO_WINDOW) {
            gdk_drag_status(context, GdkDragAction {}, time);
            return TRUE;
        }
        presented.m_drag = FileDrag { .target = target, .paths = std::nullopt, .at = at };
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    }
    auto& drag = *presented.m_drag;
    // GTK tells a leave just before each motion it sends after one: the drag goes on.
    if (drag.leaving) {
        g_source_remove(drag.leaving);
        drag.leaving = 0;
    }
    drag.at = at;
    if (drag.entered)
        presented.m_desktop.drag_files(drag.target, DragKind::Over, {}, at);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void PresentedWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self)
{
    // GTK tells a leave before a drop too: whether the drag left is known once the loop
    // turns without a drop.
    auto& presented = *static_cast<PresentedWindow*>(self);
    if (presented.m_drag && !presented.m_drag->leaving && !presented.m_drag->dropped_at)
        presented.m_drag->leaving = g_idle_add(on_drag_left, self);
}

gboolean PresentedWindow::on_drag_left(gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    presented.m_drag->leaving = 0;
    if (presented.m_drag->entered)
        presented.m_desktop.drag_files(presented.m_drag->target, DragKind::Leave, {}, presented.m_drag->at);
    presented.m_drag.reset();
    return G_SOURCE_REMOVE;
}

gboolean PresentedWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    if (!presented.m_drag) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    auto& drag = *presented.m_drag;
    if (drag.leaving) {
        g_source_remove(drag.leaving);
        drag.leaving = 0;
    }
    drag.at = presented.to_screen(x, y);
    drag.dropped_at = time;
    if (!drag.paths) {
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
        return TRUE;
    }
    presented.m_desktop.drag_files(drag.target, DragKind::Drop, *drag.paths, drag.at);
    gtk_drag_finish(context, TRUE, FALSE, time);
    presented.end_drag();
    return TRUE;
}

void PresentedWindow::on_drag_data(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint, guint, gpointer self)
{
    auto& presented = *static_cast<PresentedWindow*>(self);
    if (!presented.m_drag)
        return;
    auto& drag = *presented.m_drag;
    // The shell speaks the model's paths: each local file as the Windows path that
    // presents it; what is no local file is left out.
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        gchar* host_path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (!host_path)
            continue;
        if (auto path = presented.m_desktop.host_profile().to_windows_path(host_path))
            paths.push_back(std::move(*path));
        g_free(host_path);
    }
    g_strfreev(uris);
    drag.paths = std::move(paths);
    if (!drag.entered) {
        drag.entered = true;
        presented.m_desktop.drag_files(drag.target, DragKind::Enter, *drag.paths, drag.at);
    }
    if (drag.dropped_at) {
        presented.m_desktop.drag_files(drag.target, DragKind::Drop, *drag.paths, drag.at);
        gtk_drag_finish(context, TRUE, FALSE, *drag.dropped_at);
        presented.end_drag();
    }
}

}
