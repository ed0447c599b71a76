#pragma once

#include <string>

#include "shell/desktop/Desktop.h"

namespace kesto::desktop {

// Hears what changes in the virtual desktop's windows, on the main thread, after the
// change is made and before the window procedures hear of it. An observer reads the
// window's state back from the desktop; it must not change the desktop from inside a
// notification (a change it wants goes through the driver, which queues it).
class DesktopObserver {
public:
    virtual ~DesktopObserver() = default;

    // The window exists with its class, styles, text, icon and rectangle; children too.
    virtual void window_created(WindowHandle) { }
    // Still readable: the window is forgotten when this returns.
    virtual void window_destroyed(WindowHandle) { }
    // Outer rectangle (children: relative to the parent's client area), and with it the
    // client area.
    virtual void window_rect_changed(WindowHandle) { }
    virtual void window_text_changed(WindowHandle) { }
    virtual void window_icon_changed(WindowHandle) { }
    // Visible, minimized, maximized, enabled: what the styles and the show state say.
    virtual void window_state_changed(WindowHandle) { }
    // What the window asks of the window manager besides its styles: its size limits,
    // staying below the others.
    virtual void window_hints_changed(WindowHandle) { }
    // The window that has the keyboard focus now (NO_WINDOW: none of ours).
    virtual void focus_changed(WindowHandle) { }
    // The window's menu bar, its colours or its accelerator table were set or redrawn.
    virtual void menu_changed(WindowHandle) { }
    // One item of a native menu (a bar, a pop-up or a submenu) was put in, changed or taken
    // out at the position: what shows the menu follows that item alone.
    virtual void menu_item_inserted(MenuHandle, uint32_t /* position */) { }
    virtual void menu_item_changed(MenuHandle, uint32_t /* position */) { }
    virtual void menu_item_removed(MenuHandle, uint32_t /* position */) { }
    // The window now takes file drops.
    virtual void drop_target_registered(WindowHandle) { }
    // Another program's top-level window that carries the name is about to be made, to
    // be shown inside a window later.
    virtual void native_window_expected(std::string const&) { }
    // The window shows another program's window now, or no longer.
    virtual void native_window_changed(WindowHandle) { }
};

// Shows what must wait for the person on a real screen: task dialogs and pop-up menus.
// Main thread. Each call returns once the person has answered, turning the desktop's loop
// meanwhile (VirtualDesktop::run_modal_loop), as the window system's modal loops do; when
// the loop is told to quit first, it closes what it shows and answers as nobody chose.
class ModalHost {
public:
    virtual ~ModalHost() = default;
    virtual DialogResult run_task_dialog(TaskDialog const& dialog) = 0;
    // The command id of the chosen item, or 0.
    virtual uint32_t run_popup_menu(MenuHandle menu, Point screen_point, WindowHandle owner) = 0;
    // The one that does not wait: the window follows the real pointer while its primary
    // button stays down, each step told to the desktop as the user's move.
    virtual void start_move_drag(WindowHandle window) = 0;
};

// Another event loop that runs on the main thread (a toolkit's): while the desktop's
// queue is empty the loop waits in it, and posting to the queue wakes it. Lets one thread
// serve both without polling.
class LoopHost {
public:
    virtual ~LoopHost() = default;
    // Main thread: handles the host loop's own events, blocking until at least one came
    // or wake() was called.
    virtual void wait() = 0;
    // Main thread: handles what the host's loop has ready, without blocking.
    virtual void dispatch_pending() = 0;
    // Any thread. A wake that comes while nobody waits makes the next wait return at once.
    virtual void wake() = 0;
};

}
