#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The raw Xlib calls of the presenter, on GDK's connection to the display. Every call is
// safe on a window that is already gone: its error is trapped, and the answer says so.
namespace kesto::presenter::x11 {

using XWindow = unsigned long;

XWindow root_window();

// Everything a window says of itself that can name it: WM_CLASS (instance and class),
// _NET_WM_NAME and WM_NAME, one after the other.
std::string names(XWindow window);

// Where the window is in the tree now; none once it is gone.
struct Placement {
    XWindow parent { 0 };
    bool mapped { false };
};
std::optional<Placement> placement(XWindow window);

// Whether a window manager keeps the window (ICCCM WM_STATE Normal or Iconic).
bool is_managed(XWindow window);

// Structure changes (map, unmap, reparent, destroy) and property changes of the window
// come to the presenter's event filter.
void watch(XWindow window);

// The ICCCM withdrawal: unmapped, and the window manager told so, after which it lets
// the window go (reparents it to the root and sets its WM_STATE Withdrawn or removes it).
void withdraw(XWindow window);

void reparent(XWindow window, XWindow parent, int width, int height);
void resize(XWindow window, int width, int height);
void map(XWindow window);
void unmap_to_root(XWindow window);
void give_focus(XWindow window);

// The window manager's frame around a top-level window (_NET_FRAME_EXTENTS); none when no
// manager frames it.
struct FrameExtents {
    int left { 0 };
    int right { 0 };
    int top { 0 };
    int bottom { 0 };
};
std::optional<FrameExtents> frame_extents(XWindow window);

// Whether the atom is one of the window's names above, or its WM_STATE.
bool is_name_atom(unsigned long atom);
bool is_state_atom(unsigned long atom);
bool is_frame_extents_atom(unsigned long atom);

}
