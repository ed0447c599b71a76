#pragma once

#include <gdk/gdk.h>
#include <set>
#include <string>
#include <vector>

#include "shell/presenter/XWindows.h"

namespace kesto::presenter {

class HostedWindow;

// Learns of the browser's windows from the X events of the root, never by reading the
// tree: each top-level window made on the display from the start on is watched, and a
// window whose names hold a hosted window's name is handed to it as soon as they say so,
// which the browser does before it maps the window. What happens to a hosted window
// afterwards (unmapped, reparented, destroyed, let go by a window manager) is told to it.
class NativeWindowWatch {
public:
    NativeWindowWatch();
    ~NativeWindowWatch();

    NativeWindowWatch(NativeWindowWatch const&) = delete;
    NativeWindowWatch& operator=(NativeWindowWatch const&) = delete;

    // The hosted window is told of its native window from now on; a window already made
    // is handed to it at once.
    void add(HostedWindow& hosted);
    void remove(HostedWindow& hosted);

    // A window that will carry the name is taken out of sight as soon as its names say
    // so, into a window that is never shown, until a hosted window asks for it.
    void expect(std::string const& name);
    // Where expected windows wait.
    x11::XWindow holding_window() const;

private:
    static GdkFilterReturn on_event(GdkXEvent* native, GdkEvent*, gpointer self);
    void did_create(x11::XWindow window);
    // Hands the window to a hosted window waiting for it, if its names name one.
    void offer(x11::XWindow window);
    HostedWindow* hosting(x11::XWindow window) const;

    // Top-level windows of other programs made since the watch began, while they exist.
    std::set<x11::XWindow> m_candidates;
    std::vector<std::string> m_expected;
    GdkWindow* m_holding { nullptr };
    std::vector<HostedWindow*> m_hosted;
};

}
