/*
 * Watches X events for top-level windows of other programs and hands each window whose names
 * contain a registered name to the HostedWindow waiting for it. on_event records new top-level
 * windows as candidates and offers them again when their name property changes. It forwards map,
 * unmap, reparent, state and destroy events to the hosting HostedWindow. A name given to expect is
 * caught even before any host asks for it: an unmapped, unmanaged candidate is reparented into a
 * hidden holding window.
 */
#include "shell/presenter/NativeWindowWatch.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "shell/presenter/HostedWindow.h"

namespace kesto::presenter {

NativeWindowWatch::NativeWindowWatch()
{
    GdkWindow* root = gdk_get_default_root_window();
    // Substructure events on the root are what report newly created top-level windows. The
    // existing mask is kept, so GDK's own event choices stay in place.
    gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
    // A null window installs the filter for every GDK window, so events of the watched windows
    // themselves arrive as well as the root's.
    gdk_window_add_filter(nullptr, on_event, this);
}

NativeWindowWatch::~NativeWindowWatch()
{
    gdk_window_remove_filter(nullptr, on_event, this);
    if (m_holding)
        gdk_window_destroy(m_holding);
}

void NativeWindowWatch::expect(std::string const& name)
{
    m_expected.push_back(name);
    // Candidates already seen are offered again, because their names may have been set before the
    // name was expected.
    for (x11::XWindow const window : m_candidates)
        offer(window);
}

x11::XWindow NativeWindowWatch::holding_window() const
{
    return m_holding ? GDK_WINDOW_XID(m_holding) : 0;
}

void NativeWindowWatch::add(HostedWindow& hosted)
{
    m_hosted.push_back(&hosted);
    // Once a host exists for the name, the name stops being expected.
    std::erase(m_expected, hosted.name());
    for (x11::XWindow const window : m_candidates) {
        // Checked before each candidate, so no window is handed over once the host no longer
        // waits.
        if (!hosted.waits())
            return;
        if (x11::names(window).find(hosted.name()) != std::string::npos)
            hosted.take(window);
    }
}

void NativeWindowWatch::remove(HostedWindow& hosted)
{
    std::erase(m_hosted, &hosted);
}

HostedWindow* NativeWindowWatch::hosting(x11::XWindow window) const
{
    // Linear search by native window; returns nullptr when no hosted window holds it.
    auto const found = std::ranges::find_if(m_hosted, [window](HostedWindow* hosted) { return hosted->native() == window; });
    return found == m_hosted.end() ? nullptr : *found;
}

void NativeWindowWatch::did_create(x11::XWindow window)
{
    // The presenter's own windows are GDK's, whose event masks are GDK's to choose.
    if (gdk_x11_window_lookup_for_display(gdk_display_get_default(), window))
        return;
    x11::watch(window);
    // A window becomes a candidate whether or not its names match yet, since every later name
    // change offers it again.
    m_candidates.insert(window);
    offer(window);
}

void NativeWindowWatch::offer(x11::XWindow window)
{
    // There is nothing to do for a window already hosted, or when no name is expected and no host
    // waits.
    if (hosting(window) || (m_expected.empty() && std::ranges::none_of(m_hosted, &HostedWindow::waits)))
        return;
    std::string const names = x11::names(window);
    for (auto* hosted : m_hosted) {
        if (hosted->waits() && names.find(hosted->name()) != std::string::npos) {
            hosted->take(window);
            return;
        }
    }
    auto const expected = std::ranges::find_if(m_expected, [&names](std::string const& name) { return names.find(name) != std::string::npos; });
    if (expected == m_expected.end())
        return;
    // Only a window nobody shows yet: once a window manager has it, its host withdraws it.
    auto const where = x11::placement(window);
    if (!where || where->parent != x11::root_window() || where->mapped || x11::is_managed(window))
        return;
    // The holding window is made on first need and destroyed with the watch. It is
    // override-redirect and 1×1, so no window manager takes it.
    if (!m_holding) {
        GdkWindowAttr attributes {};
        attributes.window_type = GDK_WINDOW_TOPLEVEL;
        attributes.wclass = GDK_INPUT_OUTPUT;
        attributes.override_redirect = TRUE;
        attributes.x = -32000;
        attributes.y = -32000;
        attributes.width = 1;
        attributes.height = 1;
        m_holding = gdk_window_new(nullptr, &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_NOREDIR);
        gdk_window_ensure_native(m_holding);
    }
    x11::reparent(window, holding_window(), 1, 1);
}

// Events come twice for a top-level window, through the root and through the window
// itself: each step below may be taken again without harm.
GdkFilterReturn NativeWindowWatch::on_event(GdkXEvent* native, GdkEvent*, gpointer self)
{
    auto& watch = *static_cast<NativeWindowWatch*>(self);
    auto const& event = *static_cast<XEvent const*>(native);
    switch (event.type) {
    case CreateNotify:
        // Override-redirect windows are not candidates, and only the root's children count as
        // top-level windows.
        if (event.xcreatewindow.parent == x11::root_window() && !event.xcreatewindow.override_redirect)
            watch.did_create(event.xcreatewindow.window);
        break;
    case DestroyNotify:
        // Erasing an id that is not in the set does nothing, so the second copy of the event is
        // harmless.
        watch.m_candidates.erase(event.xdestroywindow.window);
        if (auto* hosted = watch.hosting(event.xdestroywindow.window))
            hosted->did_destroy();
        break;
    case PropertyNotify:
        // A name change offers a candidate again, since its names may be set only after it was
        // created.
        if (x11::is_name_atom(event.xproperty.atom) && watch.m_candidates.contains(event.xproperty.window))
            watch.offer(event.xproperty.window);
        else if (x11::is_state_atom(event.xproperty.atom)) {
            if (auto* hosted = watch.hosting(event.xproperty.window))
                hosted->did_change_state();
        }
        break;
    case MapNotify:
        if (auto* hosted = watch.hosting(event.xmap.window))
            hosted->did_map();
        break;
    case UnmapNotify:
        // The synthetic one is the withdrawal's message to the window manager.
        if (event.xunmap.send_event)
            break;
        if (auto* hosted = watch.hosting(event.xunmap.window))
            hosted->did_unmap();
        break;
    case ReparentNotify:
        if (auto* hosted = watch.hosting(event.xreparent.window))
            hosted->did_reparent(event.xreparent.parent);
        break;
    default:
        break;
    }
    // Every event goes on to GDK; the watch only observes.
    return GDK_FILTER_CONTINUE;
}

}
