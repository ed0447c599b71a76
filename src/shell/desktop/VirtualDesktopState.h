#pragma once

#include <algorithm>

#include "shell/desktop/VirtualDesktop.h"

// The records behind the virtual desktop, shared by the files that implement it by concern.
namespace kesto::desktop {

struct VirtualDesktop::WindowState {
    WindowHandle handle { NO_WINDOW };
    std::string class_name;
    std::string window_name;
    std::u16string text;
    uint32_t style { 0 };
    uint32_t extended_style { 0 };
    WindowHandle parent { NO_WINDOW };
    WindowHandle owner { NO_WINDOW };
    std::vector<WindowHandle> children;
    SizeLimits size_limits;
    bool always_on_bottom { false };
    bool content_protected { false };
    bool shadow { true };
    Rect rect;
    Rect restore_rect;
    uint32_t dpi { DEFAULT_DPI };
    bool minimized { false };
    bool maximized { false };
    MenuHandle menu { NO_MENU };
    AcceleratorTableHandle accelerators { NO_ACCELERATOR_TABLE };
    std::optional<MenuBarColors> menu_bar_colors;
    std::optional<uint32_t> hot_menu_bar_item;
    std::optional<PaintedMenuBar> painted_menu_bar;
    uint32_t menu_bar_draws { 0 };
    bool dark_title_bar { false };
    bool drop_target { false };
    std::optional<std::string> native_window_name;
    // The real frame a window manager draws, when one does.
    std::optional<Rect> drawn_frame;
    bool destroying { false };
    std::shared_ptr<Image const> icon;
    // Installed subclasses, oldest first; the newest runs first.
    std::vector<std::pair<uint32_t, WindowProcedure>> subclasses;
};

struct VirtualDesktop::MenuState {
    bool popup { false };
    std::vector<MenuItemInfo> items;
};

struct VirtualDesktop::QueueItem {
    WindowHandle window { NO_WINDOW };
    std::optional<Message> message;
    std::move_only_function<void()> task;
};

// Tells every observer, in registration order; one may unregister meanwhile.
template<typename Notification>
void VirtualDesktop::notify(Notification notification)
{
    for (auto* observer : std::vector<DesktopObserver*>(m_observers)) {
        if (std::ranges::find(m_observers, observer) != m_observers.end())
            notification(*observer);
    }
}

}
