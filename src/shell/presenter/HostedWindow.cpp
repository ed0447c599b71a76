#include "shell/presenter/HostedWindow.h"

#include <gdk/gdkx.h>

#include <iostream>
#include <utility>

#include "shell/presenter/NativeWindowWatch.h"

namespace kesto::presenter {

// A window manager lets a withdrawn window go at once; one that does not answer is not
// waited for longer than this.
static constexpr guint WITHDRAW_MILLISECONDS = 2000;
// A browser window that has not appeared by then is reported, once.
static constexpr guint MISSING_SECONDS = 20;

HostedWindow::HostedWindow(NativeWindowWatch& watch, GdkWindow* parent, GdkRectangle area, std::string name, std::function<void()> on_hosted)
    : m_watch(watch)
    , m_size(area)
    , m_name(std::move(name))
    , m_on_hosted(std::move(on_hosted))
{
    GdkWindowAttr attributes {};
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.x = area.x;
    attributes.y = area.y;
    attributes.width = area.width;
    attributes.height = area.height;
    attributes.visual = gdk_window_get_visual(parent);
    m_area = gdk_window_new(parent, &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    gdk_window_ensure_native(m_area);
    gdk_window_show(m_area);
    m_missing_timer = g_timeout_add_seconds(MISSING_SECONDS, on_missing, this);
    m_watch.add(*this);
}

HostedWindow::~HostedWindow()
{
    m_watch.remove(*this);
    stop_timer(m_withdraw_timer);
    stop_timer(m_missing_timer);
    if (m_native)
        x11::unmap_to_root(m_native);
    gdk_window_destroy(m_area);
}

void HostedWindow::stop_timer(guint& timer)
{
    if (timer)
        g_source_remove(std::exchange(timer, 0));
}

gboolean HostedWindow::on_missing(gpointer self)
{
    auto& hosted = *static_cast<HostedWindow*>(self);
    hosted.m_missing_timer = 0;
    if (!hosted.is_hosted())
        std::cerr << "the browser's window did not appear on the display\n";
    return G_SOURCE_REMOVE;
}

void HostedWindow::place(GdkRectangle area)
{
    m_size = area;
    gdk_window_move_resize(m_area, area.x, area.y, area.width, area.height);
    if (m_native)
        x11::resize(m_native, area.width, area.height);
}

void HostedWindow::give_focus()
{
    if (is_hosted())
        x11::give_focus(m_native);
}

void HostedWindow::take(x11::XWindow native)
{
    m_native = native;
    m_phase = Phase::Waiting;
    stop_timer(m_missing_timer);
    x11::watch(native);
    settle();
}

void HostedWindow::settle()
{
    auto const where = x11::placement(m_native);
    if (!where) {
        did_destroy();
        return;
    }
    m_mapped_once = m_mapped_once || where->mapped;
    if (where->parent == GDK_WINDOW_XID(m_area)) {
        if (m_phase != Phase::Hosted)
            take_in(false);
        else if (!where->mapped && m_mapped_once)
            x11::map(m_native);
        return;
    }
    if (where->parent == m_watch.holding_window()) {
        // Kept out of sight since it was made: it keeps its mapping as it moves.
        take_in(false);
        return;
    }
    if (where->parent == x11::root_window() && !x11::is_managed(m_native)) {
        // Not shown yet, or no manager keeps it: nobody else holds it.
        take_in(m_mapped_once);
        return;
    }
    // A window manager keeps it (framed or not): it lets it go after the withdrawal.
    if (m_phase == Phase::Withdrawing)
        return;
    m_phase = Phase::Withdrawing;
    x11::withdraw(m_native);
    m_withdraw_timer = g_timeout_add(WITHDRAW_MILLISECONDS, on_withdraw_timeout, this);
}

gboolean HostedWindow::on_withdraw_timeout(gpointer self)
{
    auto& hosted = *static_cast<HostedWindow*>(self);
    hosted.m_withdraw_timer = 0;
    if (hosted.m_phase == Phase::Withdrawing)
        hosted.take_in(true);
    return G_SOURCE_REMOVE;
}

void HostedWindow::take_in(bool map)
{
    stop_timer(m_withdraw_timer);
    m_phase = Phase::Hosted;
    x11::reparent(m_native, GDK_WINDOW_XID(m_area), m_size.width, m_size.height);
    // A window the browser has not shown yet is mapped by the browser, when it is ready.
    if (map)
        x11::map(m_native);
    if (m_on_hosted)
        m_on_hosted();
}

void HostedWindow::did_map()
{
    m_mapped_once = true;
    settle();
}

void HostedWindow::did_unmap()
{
    if (m_phase == Phase::Hosted)
        settle();
}

void HostedWindow::did_reparent(x11::XWindow parent)
{
    if (parent != GDK_WINDOW_XID(m_area) || m_phase != Phase::Hosted) {
        if (m_phase == Phase::Hosted)
            m_phase = Phase::Waiting;
        settle();
    }
}

void HostedWindow::did_change_state()
{
    if (m_phase == Phase::Withdrawing)
        settle();
}

void HostedWindow::did_destroy()
{
    // A window the browser makes anew under the same name is taken in again.
    stop_timer(m_withdraw_timer);
    m_native = 0;
    m_phase = Phase::Waiting;
}

}
