#pragma once

#include <map>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "shell/desktop/VirtualDesktop.h"

namespace kesto::presenter {

class NativeWindowWatch;
class PresentedWindow;

// Shows the virtual desktop on the X display through GTK and turns what the person and
// the window manager do into the desktop's driver calls: the model keeps deciding, this
// only draws and reports. Lives on the main thread, whose loop it serves: the desktop's
// queue waits inside GLib's main loop, and posting to the queue wakes that loop.
class Presenter final : public desktop::DesktopObserver
    , public desktop::LoopHost
    , public desktop::ModalHost {
    struct Private { };

public:
    // Connects to the X display (through XWayland under Wayland); none when it cannot.
    static std::unique_ptr<Presenter> open();

    explicit Presenter(Private);
    ~Presenter() override;

    // From here on, every window of the desktop has a real one, and the desktop's monitors
    // and theme are the real ones. Before the first window, and before the loop runs.
    void present(desktop::VirtualDesktop& desktop);

    // ^ DesktopObserver
    void window_created(desktop::WindowHandle window) override;
    void window_destroyed(desktop::WindowHandle window) override;
    void window_rect_changed(desktop::WindowHandle window) override;
    void window_text_changed(desktop::WindowHandle window) override;
    void window_icon_changed(desktop::WindowHandle window) override;
    void window_state_changed(desktop::WindowHandle window) override;
    void window_hints_changed(desktop::WindowHandle window) override;
    void focus_changed(desktop::WindowHandle window) override;
    void menu_changed(desktop::WindowHandle window) override;
    void menu_item_inserted(desktop::MenuHandle menu, uint32_t position) override;
    void menu_item_changed(desktop::MenuHandle menu, uint32_t position) override;
    void menu_item_removed(desktop::MenuHandle menu, uint32_t position) override;
    void native_window_expected(std::string const& name) override;
    void native_window_changed(desktop::WindowHandle window) override;

    // ^ LoopHost
    void wait() override;
    void wake() override;
    void dispatch_pending() override;

    // ^ ModalHost
    desktop::DialogResult run_task_dialog(desktop::TaskDialog const& dialog) override;
    uint32_t run_popup_menu(desktop::MenuHandle menu, desktop::Point screen_point, desktop::WindowHandle owner) override;
    void start_move_drag(desktop::WindowHandle window) override;

private:
    std::vector<desktop::MonitorInfo> monitors() const;
    desktop::Theme theme() const;
    static void on_monitors_changed(GdkScreen*, gpointer self);
    static void on_theme_changed(GObject*, GParamSpec*, gpointer self);

    PresentedWindow* presented(desktop::WindowHandle window);
    // Before a modal window, so that it lies above the windows made just before it.
    void show_created_windows();
    desktop::WindowHandle top_level_of(desktop::WindowHandle window) const;

    desktop::VirtualDesktop* m_desktop { nullptr };
    std::vector<PresentedWindow*> windows_showing(desktop::MenuHandle menu) const;

    std::unique_ptr<NativeWindowWatch> m_native_windows;
    std::map<desktop::WindowHandle, std::unique_ptr<PresentedWindow>> m_windows;
};

}
