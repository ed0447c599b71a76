#include "shell/presenter/PresentedWindow.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

// What the window manager reads of a real window besides its rectangle, and whether the
// window takes input.
namespace kesto::presenter {

using namespace desktop;

void PresentedWindow::show_hints()
{
    uint32_t const style = m_desktop.window_style(m_handle);
    uint32_t const extended_style = m_desktop.window_extended_style(m_handle);
    gtk_window_set_decorated(m_window, (style & style::CAPTION) == style::CAPTION);
    gtk_window_set_resizable(m_window, (style & style::THICK_FRAME) != 0);
    bool const on_bottom = m_desktop.is_always_on_bottom(m_handle);
    gtk_window_set_keep_above(m_window, (extended_style & extended_style::TOPMOST) && !on_bottom);
    gtk_window_set_keep_below(m_window, on_bottom);
    gtk_window_set_skip_taskbar_hint(m_window, (extended_style & extended_style::TOOL_WINDOW) != 0);
    bool const takes_focus = !(extended_style & extended_style::NO_ACTIVATE);
    gtk_window_set_accept_focus(m_window, takes_focus);
    gtk_window_set_focus_on_map(m_window, takes_focus);
    show_size_hints();
}

void PresentedWindow::show_size_hints()
{
    // X sizes are 16-bit: a limit the model leaves open ends there.
    constexpr int LARGEST = 32767;
    // The model's limits are outer sizes with the system's frame for the window's style,
    // as they were made (whatever frame a window manager draws); the real window's are its
    // content's, the menu bar included.
    Rect const system_frame = m_desktop.adjust_window_rect({}, m_desktop.window_style(m_handle), m_desktop.window_extended_style(m_handle), false, m_desktop.dpi_for_window(m_handle));
    int const frame_width = system_frame.width();
    int const frame_height = system_frame.height() - menu_bar_height();
    auto const real = [&](Size size) {
        return Size { std::clamp(size.width - frame_width, 1, LARGEST), std::clamp(size.height - frame_height, 1, LARGEST) };
    };
    GdkGeometry geometry {};
    int hints = 0;
    if (!(m_desktop.window_style(m_handle) & style::THICK_FRAME)) {
        // The size the model gives is the only one; GTK would otherwise hold a window that
        // is not resizable to its own idea of the content's size.
        Size const client = m_desktop.client_size(m_handle);
        Size const fixed { std::clamp(client.width, 1, LARGEST), std::clamp(client.height + menu_bar_height(), 1, LARGEST) };
        geometry.min_width = geometry.max_width = fixed.width;
        geometry.min_height = geometry.max_height = fixed.height;
        hints = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    } else {
        auto const limits = m_desktop.size_limits(m_handle);
        if (limits.minimum) {
            Size const minimum = real(*limits.minimum);
            geometry.min_width = minimum.width;
            geometry.min_height = minimum.height;
            hints |= GDK_HINT_MIN_SIZE;
        }
        if (limits.maximum) {
            Size const maximum = real({ std::min(limits.maximum->width, LARGEST + frame_width), std::min(limits.maximum->height, LARGEST + frame_height) });
            geometry.max_width = maximum.width;
            geometry.max_height = maximum.height;
            hints |= GDK_HINT_MAX_SIZE;
        }
    }
    gtk_window_set_geometry_hints(m_window, nullptr, &geometry, GdkWindowHints(hints));
}

// The model knows no full-screen state: a window without a frame that covers its whole
// monitor is one, as the system's shell takes it.
bool PresentedWindow::covers_its_monitor() const
{
    if (m_desktop.window_style(m_handle) & (style::CAPTION | style::THICK_FRAME))
        return false;
    auto const monitor = m_desktop.monitor_info(m_desktop.monitor_from_window(m_handle, MonitorFallback::Nearest));
    return monitor && monitor->rect == m_desktop.window_rect(m_handle);
}

void PresentedWindow::show_full_screen()
{
    bool const full_screen = covers_its_monitor();
    if (full_screen == m_full_screen)
        return;
    m_full_screen = full_screen;
    // Without a window manager, the rectangle is all there is to it.
    if (full_screen)
        gtk_window_fullscreen(m_window);
    else
        gtk_window_unfullscreen(m_window);
}

void PresentedWindow::show_enabled()
{
    bool const enabled = m_desktop.is_enabled(m_handle);
    gtk_widget_set_sensitive(GTK_WIDGET(m_window), enabled);
    if (enabled) {
        if (m_input_cover && gdk_window_is_visible(m_input_cover)) {
            gdk_window_hide(m_input_cover);
            gdk_display_flush(gdk_window_get_display(m_input_cover));
            if (gtk_window_is_active(m_window))
                give_focus_to_hosted();
        }
        return;
    }
    gtk_widget_realize(GTK_WIDGET(m_window));
    GdkWindow* real = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!m_input_cover) {
        GdkWindowAttr attributes {};
        attributes.window_type = GDK_WINDOW_CHILD;
        attributes.wclass = GDK_INPUT_ONLY;
        // As large as an X window gets: it covers the content at any size.
        attributes.width = 32767;
        attributes.height = 32767;
        m_input_cover = gdk_window_new(real, &attributes, 0);
        gdk_window_ensure_native(m_input_cover);
    }
    gdk_window_show(m_input_cover);
    gdk_window_raise(m_input_cover);
    // The keyboard leaves the page for the real window, which takes nothing while disabled.
    Display* display = GDK_WINDOW_XDISPLAY(real);
    Window const top = GDK_WINDOW_XID(real);
    gdk_x11_display_error_trap_push(gdk_window_get_display(real));
    Window focus = None;
    int revert_to = 0;
    XGetInputFocus(display, &focus, &revert_to);
    for (Window ancestor = focus; ancestor != None && ancestor != PointerRoot;) {
        if (ancestor == top) {
            XSetInputFocus(display, top, RevertToParent, CurrentTime);
            break;
        }
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, ancestor, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        ancestor = parent == root ? None : parent;
    }
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(real));
}

}
