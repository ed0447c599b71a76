/*
 * Thin Xlib wrappers on GDK's own display connection. Each public call runs inside an ErrorTrap,
 * so X errors about windows that vanished meanwhile are dropped, and reads report failure as an
 * empty optional or false. Property reads go through property(), which copies the value out and
 * frees Xlib's buffer. Calls that change a window end with XFlush, so the requests leave at once,
 * or with XSync where later code relies on the server having handled them.
 */
#include "shell/presenter/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <vector>

namespace kesto::presenter::x11 {

namespace {

Display* display()
{
    // GTK's connection, so these requests are ordered with GDK's own.
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

Atom atom(char const* name)
{
    // With only_if_exists False the atom is created when missing, so a name always yields one.
    return XInternAtom(display(), name, False);
}

// Errors about a window that went meanwhile are expected: the browser owns it.
class ErrorTrap {
public:
    // Push and pop pair by scope, so a return on any path pops the trap.
    ErrorTrap() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }
    ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
    ErrorTrap(ErrorTrap const&) = delete;
    ErrorTrap& operator=(ErrorTrap const&) = delete;
};

// A property as bytes, at most a few KiB of it: names are short.
std::optional<std::vector<unsigned char>> property(XWindow window, Atom name, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units: 1024 is 4 KiB at most. A missing property reports None as
    // its type.
    if (XGetWindowProperty(display(), window, name, 0, 1024, False, type, &actual, &format, &count, &remaining, &data) != Success || actual == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    if (data) {
        // Format-32 items come back as C longs, so 4 items take 32 bytes on a 64-bit build;
        // formats 8 and 16 take 1 and 2 bytes each.
        bytes.assign(data, data + count * (format == 32 ? sizeof(long) : static_cast<unsigned long>(format / 8)));
        XFree(data);
    }
    return bytes;
}

}

XWindow root_window()
{
    return DefaultRootWindow(display());
}

std::string names(XWindow window)
{
    ErrorTrap trap;
    std::string text;
    // WM_CLASS comes first, then _NET_WM_NAME, then WM_NAME; absent ones add nothing.
    for (Atom const name : { XA_WM_CLASS, atom("_NET_WM_NAME"), XA_WM_NAME }) {
        if (auto bytes = property(window, name, AnyPropertyType)) {
            // WM_CLASS holds two strings, each ended by a zero byte.
            for (unsigned char byte : *bytes)
                text.push_back(byte ? static_cast<char>(byte) : '\n');
            // Ends each property's text with a newline, so a WM_CLASS of "a" and "b" gives
            // "a\nb\n\n".
            text.push_back('\n');
        }
    }
    return text;
}

std::optional<Placement> placement(XWindow window)
{
    ErrorTrap trap;
    XWindowAttributes attributes {};
    // Fails for a window that no longer exists.
    if (!XGetWindowAttributes(display(), window, &attributes))
        return std::nullopt;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display(), window, &root, &parent, &children, &count))
        return std::nullopt;
    if (children)
        XFree(children);
    // Any state but IsUnmapped counts as mapped, including IsUnviewable under an unmapped
    // ancestor.
    return Placement { .parent = parent, .mapped = attributes.map_state != IsUnmapped };
}

bool is_managed(XWindow window)
{
    ErrorTrap trap;
    Atom const wm_state = atom("WM_STATE");
    auto const bytes = property(window, wm_state, wm_state);
    // The state is the property's first long; fewer bytes mean no state, and the window counts as
    // unmanaged.
    if (!bytes || bytes->size() < sizeof(long))
        return false;
    long state = 0;
    std::copy_n(bytes->data(), sizeof(long), reinterpret_cast<unsigned char*>(&state));
    return state == NormalState || state == IconicState;
}

void watch(XWindow window)
{
    ErrorTrap trap;
    // This sets the mask this client selected on the window, replacing any earlier one.
    XSelectInput(display(), window, StructureNotifyMask | PropertyChangeMask);
    XFlush(display());
}

void withdraw(XWindow window)
{
    ErrorTrap trap;
    XUnmapWindow(display(), window);
    // ICCCM 4.1.4: a window that may already be unmapped is withdrawn with a synthetic
    // UnmapNotify to the root as well, which the manager hears in any case.
    XEvent event {};
    event.xunmap.type = UnmapNotify;
    event.xunmap.event = root_window();
    event.xunmap.window = window;
    event.xunmap.from_configure = False;
    // The redirect and notify masks reach the manager, which selects substructure redirect on the
    // root.
    XSendEvent(display(), root_window(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display());
}

void reparent(XWindow window, XWindow parent, int width, int height)
{
    ErrorTrap trap;
    XReparentWindow(display(), window, parent, 0, 0);
    // X refuses zero sizes, so each side is at least 1.
    XResizeWindow(display(), window, static_cast<unsigned>(std::max(1, width)), static_cast<unsigned>(std::max(1, height)));
    XFlush(display());
}

void resize(XWindow window, int width, int height)
{
    ErrorTrap trap;
    XResizeWindow(display(), window, static_cast<unsigned>(std::max(1, width)), static_cast<unsigned>(std::max(1, height)));
    XFlush(display());
}

void map(XWindow window)
{
    ErrorTrap trap;
    XMapWindow(display(), window);
    XFlush(display());
}

void unmap_to_root(XWindow window)
{
    ErrorTrap trap;
    XUnmapWindow(display(), window);
    // Unmapped first, so the window does not show on the root once it lands there.
    XReparentWindow(display(), window, root_window(), 0, 0);
    // Waits for the server, so errors arrive inside the trap and later calls see the window at the
    // root.
    XSync(display(), False);
}

void give_focus(XWindow window)
{
    ErrorTrap trap;
    // RevertToParent sends focus to the parent if this window becomes unviewable.
    XSetInputFocus(display(), window, RevertToParent, CurrentTime);
    XSync(display(), False);
}

std::optional<FrameExtents> frame_extents(XWindow window)
{
    ErrorTrap trap;
    auto const bytes = property(window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    // Four cardinals in the order left, right, top, bottom; anything shorter means no frame.
    if (!bytes || bytes->size() < 4 * sizeof(long))
        return std::nullopt;
    long values[4] {};
    std::copy_n(bytes->data(), sizeof(values), reinterpret_cast<unsigned char*>(values));
    return FrameExtents { .left = static_cast<int>(values[0]), .right = static_cast<int>(values[1]), .top = static_cast<int>(values[2]), .bottom = static_cast<int>(values[3]) };
}

bool is_name_atom(unsigned long name)
{
    return name == XA_WM_CLASS || name == XA_WM_NAME || name == atom("_NET_WM_NAME");
}

bool is_state_atom(unsigned long name)
{
    return name == atom("WM_STATE");
}

bool is_frame_extents_atom(unsigned long name)
{
    return name == atom("_NET_FRAME_EXTENTS");
}

}
