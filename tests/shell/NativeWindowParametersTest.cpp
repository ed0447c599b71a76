/*
 * Checks that shell::native_window_parameters turns window settings, an optional monitor and a
 * frame calculator into native style bits, extended style bits, an outer size, a position and size
 * limits. Each case starts from default settings, changes a few fields, and names the bits that
 * must be set and those that must be clear; bits it does not name go unchecked. test_frame
 * supplies the frame, so every expected size is the client size scaled by the monitor's DPI plus a
 * fixed frame. The expected numbers imply a default client of 800 by 600 logical pixels.
 */
#include <gtest/gtest.h>

#include <functional>

#include "shell/NativeWindowParameters.h"

using namespace kesto;
using namespace kesto::desktop;

namespace {

// A frame of 8 pixels at each side of a resizable window and a 30-pixel caption, at every
// DPI: what the settings ask for stays readable in the expected sizes.
Rect test_frame(Rect client, uint32_t window_style, uint32_t, uint32_t)
{
    // The sizing frame adds 8 pixels on each side only when THICK_FRAME is set, and the caption
    // adds 30 pixels above only when every bit of style::CAPTION is set, not just one of them.
    int32_t const side = (window_style & style::THICK_FRAME) ? 8 : 0;
    int32_t const caption = (window_style & style::CAPTION) == style::CAPTION ? 30 : 0;
    // For an 800 by 600 client with both frame and caption, this gives an 816 by 646 outer
    // rectangle: 8 + 8 across and 8 + 30 + 8 down.
    return { client.left - side, client.top - side - caption, client.right + side, client.bottom + side };
}

// At 96 DPI, PRIMARY scales logical pixels by 1, and its work area is 40 pixels shorter than the
// monitor, which changes where centring lands.
MonitorInfo const PRIMARY { .name = "primary", .rect = { 0, 0, 1920, 1080 }, .work_area = { 0, 0, 1920, 1040 }, .dpi = 96, .primary = true };
// DENSE, at 144 DPI, scales by 1.5 and sits to the right of PRIMARY, so a full-screen window on it
// starts at x 1920 and covers 2560 by 1440 pixels.
MonitorInfo const DENSE { .name = "dense", .rect = { 1920, 0, 4480, 1440 }, .work_area = { 1920, 0, 4480, 1400 }, .dpi = 144, .primary = false };

// DECORATED holds the bits that every framed window keeps; FRAME_BITS holds those a full-screen
// window must lose.
uint32_t const DECORATED = style::CAPTION | style::SYSTEM_MENU | style::BORDER;
uint32_t const FRAME_BITS = style::CAPTION | style::BORDER | style::THICK_FRAME;

struct Case {
    char const* rule;
    std::function<void(config::WindowSettings&)> change;
    // nullopt means no monitor is known: the default DPI applies, and centring and full screen
    // have no effect.
    std::optional<MonitorInfo> monitor;
    // Style bits that must be set, and those that must not.
    uint32_t style_set;
    uint32_t style_clear;
    uint32_t extended_set;
    uint32_t extended_clear;
    // Expected outer size in physical pixels, frame included.
    Size size;
    std::optional<Point> position;
    SizeLimits limits {};
};

}

TEST(NativeWindowParameters, EachSettingReachesTheNativeWindow)
{
    auto const nothing = [](config::WindowSettings&) { };
    // Worked sizes: on DENSE, 800 × 1.5 + 16 = 1216 and 600 × 1.5 + 46 = 946, and x 100.4 × 1.5 =
    // 150.6 rounds to 151. Centring on PRIMARY gives ((1920 − 816) / 2, (1040 − 646) / 2) = (552,
    // 197). Limits include the frame: max_width 500 becomes 516 and min_height 700 becomes 746, so
    // the default height of 646 grows to 746. A negative size leaves a 0 by 0 client, so only the
    // 16 by 46 frame remains.
    Case const cases[] = {
        // Frames and boxes
        { "a default window is framed, resizable, shown with activation and in the task bar", nothing, PRIMARY,
            DECORATED | style::THICK_FRAME | style::MINIMIZE_BOX | style::MAXIMIZE_BOX | style::VISIBLE | style::CLIP_CHILDREN, style::POPUP,
            extended_style::APP_WINDOW, extended_style::TOOL_WINDOW | extended_style::TOPMOST | extended_style::NO_ACTIVATE, { 816, 646 }, std::nullopt },
        { "a window without decorations is a pop-up without caption or boxes", [](auto& s) { s.decorations = false; }, PRIMARY,
            style::POPUP | style::THICK_FRAME, style::CAPTION | style::MINIMIZE_BOX | style::MAXIMIZE_BOX, 0, 0, { 816, 616 }, std::nullopt },
        { "a window that is not resizable has no sizing frame and no maximize box", [](auto& s) { s.resizable = false; }, PRIMARY,
            DECORATED | style::MINIMIZE_BOX, style::THICK_FRAME | style::MAXIMIZE_BOX, 0, 0, { 800, 630 }, std::nullopt },
        { "minimizable and maximizable false take the boxes away", [](auto& s) { s.minimizable = false; s.maximizable = false; }, PRIMARY,
            DECORATED, style::MINIMIZE_BOX | style::MAXIMIZE_BOX, 0, 0, { 816, 646 }, std::nullopt },

        // Showing and activation
        { "a hidden window is created invisible", [](auto& s) { s.visible = false; }, PRIMARY,
            0, style::VISIBLE, 0, extended_style::NO_ACTIVATE, { 816, 646 }, std::nullopt },
        { "a window that does not take the focus is shown later, without activation", [](auto& s) { s.focus = false; }, PRIMARY,
            0, style::VISIBLE, 0, extended_style::NO_ACTIVATE, { 816, 646 }, std::nullopt },
        { "a window that cannot be focused never activates", [](auto& s) { s.focusable = false; }, PRIMARY,
            0, style::VISIBLE, extended_style::NO_ACTIVATE, 0, { 816, 646 }, std::nullopt },
        { "skip the task bar, always on top and transparent", [](auto& s) { s.skip_taskbar = true; s.always_on_top = true; s.transparent = true; }, PRIMARY,
            0, 0, extended_style::TOOL_WINDOW | extended_style::TOPMOST | extended_style::NO_REDIRECTION_BITMAP, extended_style::APP_WINDOW, { 816, 646 }, std::nullopt },

        // Size and position, in logical pixels at the monitor's DPI
        { "the client size is scaled by the monitor's DPI", nothing, DENSE,
            0, 0, 0, 0, { 1216, 946 }, std::nullopt },
        { "a position is scaled and rounded", [](auto& s) { s.x = 100.4; s.y = 50; }, DENSE,
            0, 0, 0, 0, { 1216, 946 }, Point { 151, 75 } },
        { "a centred window sits in the middle of the work area", [](auto& s) { s.center = true; }, PRIMARY,
            0, 0, 0, 0, { 816, 646 }, Point { 552, 197 } },
        { "a position wins over centring", [](auto& s) { s.center = true; s.x = 10; s.y = 20; }, PRIMARY,
            0, 0, 0, 0, { 816, 646 }, Point { 10, 20 } },
        { "a coordinate beyond the range is kept at its end", [](auto& s) { s.x = 1e12; s.y = -1e12; }, PRIMARY,
            0, 0, 0, 0, { 816, 646 }, Point { INT32_MAX, INT32_MIN } },
        { "a negative size gives an empty client area", [](auto& s) { s.width = -5; s.height = -1e12; }, PRIMARY,
            0, 0, 0, 0, { 16, 46 }, std::nullopt },
        { "without a monitor: the default DPI, and centring does nothing", [](auto& s) { s.center = true; }, std::nullopt,
            0, 0, 0, 0, { 816, 646 }, std::nullopt },

        // Size limits hold from the start
        { "the first size lies within the limits, which count the frame", [](auto& s) { s.max_width = 500; s.min_height = 700; }, PRIMARY,
            0, 0, 0, 0, { 516, 746 }, std::nullopt, SizeLimits { .minimum = Size { 16, 746 }, .maximum = Size { 516, INT32_MAX } } },
        { "a maximum height alone leaves the width free", [](auto& s) { s.max_height = 300; }, PRIMARY,
            0, 0, 0, 0, { 816, 346 }, std::nullopt, SizeLimits { .minimum = std::nullopt, .maximum = Size { INT32_MAX, 346 } } },

        // Full screen
        { "a full-screen window loses its frame and covers its monitor", [](auto& s) { s.fullscreen = true; }, DENSE,
            style::POPUP, FRAME_BITS, 0, 0, { 2560, 1440 }, Point { 1920, 0 } },
        { "full screen without a monitor keeps the asked size", [](auto& s) { s.fullscreen = true; }, std::nullopt,
            DECORATED, style::POPUP, 0, 0, { 816, 646 }, std::nullopt },
    };
    // Each case starts from fresh default settings, so no change leaks from one case into the
    // next.
    for (auto const& test : cases) {
        SCOPED_TRACE(test.rule);
        config::WindowSettings settings;
        test.change(settings);
        auto const native = shell::native_window_parameters(settings, test.monitor, test_frame);
        // Masking with the expected bits checks only the bits the case names, so a zero mask
        // checks nothing.
        EXPECT_EQ(native.window.style & test.style_set, test.style_set);
        EXPECT_EQ(native.window.style & test.style_clear, 0u);
        EXPECT_EQ(native.window.extended_style & test.extended_set, test.extended_set);
        EXPECT_EQ(native.window.extended_style & test.extended_clear, 0u);
        // Position and limits are compared whole, so a case that expects nullopt fails if any
        // position or limit is produced.
        EXPECT_EQ(native.window.size, test.size);
        EXPECT_EQ(native.window.position, test.position);
        EXPECT_EQ(native.limits, test.limits);
        // In every case the title comes through equal to the setting.
        EXPECT_EQ(native.window.title, settings.title);
    }
}
