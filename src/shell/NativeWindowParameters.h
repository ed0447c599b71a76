#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "config/WindowSettings.h"
#include "shell/desktop/Desktop.h"

namespace kesto::shell {

// The outer rectangle of a window whose client area is the rectangle, for its styles and
// DPI, without a menu bar: the desktop's frame metrics.
using FrameAdjustment = std::function<desktop::Rect(desktop::Rect client, uint32_t style, uint32_t extended_style, uint32_t dpi)>;

// What a window's settings ask of the native window: how it is created (its class name,
// owner and icon are the caller's to fill in) and the outer sizes the user may give it.
struct NativeWindowParameters {
    desktop::CreateWindowParameters window;
    desktop::SizeLimits limits;
};

// The native window for the settings on the monitor it opens on (none when the desktop
// names none: the default DPI, and neither centring nor full screen). Depends on nothing
// else, so that every setting's effect can be checked by itself.
NativeWindowParameters native_window_parameters(config::WindowSettings const& settings, std::optional<desktop::MonitorInfo> const& monitor, FrameAdjustment const& frame);

// Whether the window is shown with activation; one that is not shows without it, once it
// exists.
bool takes_focus_when_shown(config::WindowSettings const& settings);

}
