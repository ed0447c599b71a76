/*
 * Computes the parameters for creating a native window from its settings: style and extended style
 * bits, outer size, position and size limits. Sizes are given in logical pixels, scaled by the DPI
 * of the monitor the window opens on, and then grown by the frame adjustment from a client
 * rectangle to the outer window rectangle, so limits and size count the frame. Position comes from
 * explicit coordinates, else centring in the monitor's work area, and full screen overrides both
 * with the whole monitor rectangle. Without a monitor the default DPI is used and neither centring
 * nor full screen applies.
 */
#include "shell/NativeWindowParameters.h"

#include <algorithm>
#include <cmath>

namespace kesto::shell {

namespace {

// Logical pixels to physical ones, rounded and kept within the coordinate range.
int32_t physical_coordinate(double logical, double scale)
{
    // Clamping before rounding keeps a huge product from overflowing the cast; at scale 1.5, 100.4
    // logical pixels become 150.6 and round to 151.
    return static_cast<int32_t>(std::lround(std::clamp(logical * scale, double(INT32_MIN), double(INT32_MAX))));
}

int32_t physical_pixels(double logical, double scale)
{
    // A negative logical size gives zero pixels instead of a negative extent.
    return std::max(0, physical_coordinate(logical, scale));
}

uint32_t window_style(config::WindowSettings const& settings)
{
    using namespace desktop;
    // A window that must not take the focus is shown once it exists, without activation.
    uint32_t style = style::CLIP_CHILDREN | (settings.visible && takes_focus_when_shown(settings) ? style::VISIBLE : 0);
    // Without decorations the window is a popup with no caption, menu or border.
    if (settings.decorations)
        style |= style::CAPTION | style::SYSTEM_MENU | style::BORDER;
    else
        style |= style::POPUP;
    if (settings.resizable)
        style |= style::THICK_FRAME;
    // The minimise box needs a caption; the maximise box also needs a resizable window.
    if (settings.decorations && settings.minimizable)
        style |= style::MINIMIZE_BOX;
    if (settings.decorations && settings.maximizable && settings.resizable)
        style |= style::MAXIMIZE_BOX;
    return style;
}

uint32_t window_extended_style(config::WindowSettings const& settings)
{
    using namespace desktop;
    // Skipping the task bar is done by making it a tool window instead of an application window.
    uint32_t extended_style = settings.skip_taskbar ? extended_style::TOOL_WINDOW : extended_style::APP_WINDOW;
    if (settings.always_on_top)
        extended_style |= extended_style::TOPMOST;
    if (settings.transparent)
        extended_style |= extended_style::NO_REDIRECTION_BITMAP;
    // A window that cannot be focused never activates when clicked.
    if (!settings.focusable)
        extended_style |= extended_style::NO_ACTIVATE;
    return extended_style;
}

}

bool takes_focus_when_shown(config::WindowSettings const& settings)
{
    return settings.focus && settings.focusable;
}

NativeWindowParameters native_window_parameters(config::WindowSettings const& settings, std::optional<desktop::MonitorInfo> const& monitor, FrameAdjustment const& frame)
{
    using namespace desktop;
    uint32_t const style = window_style(settings);
    uint32_t const extended_style = window_extended_style(settings);
    // The client area is given in logical pixels at the DPI of the monitor the window
    // opens on.
    uint32_t const dpi = monitor ? monitor->dpi : DEFAULT_DPI;
    double const scale = scale_factor_for_dpi(dpi);
    auto const outer_size = [&](double logical_width, double logical_height) {
        // The client rectangle is placed at the origin, so only the width and height of the
        // adjusted rectangle matter.
        Rect const outer = frame({ 0, 0, physical_pixels(logical_width, scale), physical_pixels(logical_height, scale) }, style, extended_style, dpi);
        return Size { outer.width(), outer.height() };
    };

    NativeWindowParameters parameters;
    // The size limits hold from the start: the first size too lies within them.
    double width = settings.width;
    double height = settings.height;
    // Maxima are applied before minima, so a minimum wins over a smaller maximum: width 500, max
    // 400, min 450 gives 400 then 450.
    if (settings.max_width)
        width = std::min(width, *settings.max_width);
    if (settings.max_height)
        height = std::min(height, *settings.max_height);
    if (settings.min_width)
        width = std::max(width, *settings.min_width);
    if (settings.min_height)
        height = std::max(height, *settings.min_height);
    // A dimension without its own minimum is passed as zero, leaving only the frame's extent in
    // that direction.
    if (settings.min_width || settings.min_height)
        parameters.limits.minimum = outer_size(settings.min_width.value_or(0), settings.min_height.value_or(0));
    if (settings.max_width || settings.max_height) {
        Size maximum = outer_size(settings.max_width.value_or(0), settings.max_height.value_or(0));
        // A dimension without its own maximum would otherwise be capped at the bare frame size, so
        // it is left unbounded.
        if (!settings.max_width)
            maximum.width = INT32_MAX;
        if (!settings.max_height)
            maximum.height = INT32_MAX;
        parameters.limits.maximum = maximum;
    }
    Size const outer = outer_size(width, height);

    auto& window = parameters.window;
    window.title = settings.title;
    window.style = style;
    window.extended_style = extended_style;
    window.size = outer;
    // Both coordinates are needed; with only one, the window is centred or left to the system.
    if (settings.x && settings.y) {
        window.position = Point { physical_coordinate(*settings.x, scale), physical_coordinate(*settings.y, scale) };
    } else if (settings.center && monitor) {
        Rect const& work = monitor->work_area;
        // On a work area from 0 to 1920 wide, an outer width of 1000 starts at 460.
        window.position = Point { work.left + (work.width() - outer.width) / 2, work.top + (work.height() - outer.height) / 2 };
    }
    // Full screen: no frame, and the whole monitor, task bar included.
    if (settings.fullscreen && monitor) {
        // The extended style and the size limits stay as computed; only the frame bits, position
        // and size change.
        window.style = (style & ~(style::CAPTION | style::THICK_FRAME | style::BORDER)) | style::POPUP;
        window.position = monitor->rect.origin();
        window.size = Size { monitor->rect.width(), monitor->rect.height() };
    }
    return parameters;
}

}
