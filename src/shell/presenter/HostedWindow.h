#pragma once

#include <functional>
#include <gdk/gdk.h>
#include <string>

#include "shell/presenter/XWindows.h"

namespace kesto::presenter {

class NativeWindowWatch;

// A native window of another program (the browser's) shown as the content of a child
// window of the desktop: a real child window at the child's place holds it. The native
// window is known by a name that its WM_CLASS or title carries, and is taken in whenever
// it appears: before it is first mapped, it never shows as a window of its own; one that a
// window manager already keeps is withdrawn first (ICCCM), and taken in once the manager
// has let it go. One that leaves (unmapped, reparented away, made anew) is taken in again.
class HostedWindow {
public:
    HostedWindow(NativeWindowWatch& watch, GdkWindow* parent, GdkRectangle area, std::string name, std::function<void()> on_hosted);
    // The native window goes back to the root, unmapped, so that it outlives its holder.
    ~HostedWindow();

    HostedWindow(HostedWindow const&) = delete;
    HostedWindow& operator=(HostedWindow const&) = delete;

    std::string const& name() const { return m_name; }
    x11::XWindow native() const { return m_native; }
    bool is_hosted() const { return m_phase == Phase::Hosted; }
    GdkWindow* area() const { return m_area; }

    void place(GdkRectangle area);
    void give_focus();

    // From the watch.
    bool waits() const { return m_native == 0; }
    void take(x11::XWindow native);
    void did_map();
    void did_unmap();
    void did_reparent(x11::XWindow parent);
    void did_change_state();
    void did_destroy();

private:
    enum class Phase {
        Waiting,
        Withdrawing,
        Hosted,
    };

    // Brings the native window to where it belongs from wherever it is now.
    void settle();
    void take_in(bool map);
    static gboolean on_withdraw_timeout(gpointer self);
    static gboolean on_missing(gpointer self);
    void stop_timer(guint& timer);

    NativeWindowWatch& m_watch;
    GdkWindow* m_area { nullptr };
    GdkRectangle m_size {};
    std::string m_name;
    std::function<void()> m_on_hosted;
    x11::XWindow m_native { 0 };
    Phase m_phase { Phase::Waiting };
    // Whether the browser has mapped it: a window it has not shown yet is left to it to map.
    bool m_mapped_once { false };
    guint m_withdraw_timer { 0 };
    guint m_missing_timer { 0 };
};

}
