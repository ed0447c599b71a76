/*
 * Native window happenings become plain value types gathered in one variant, which
 * ShellObserver::on_window_event receives after the shell's own bookkeeping.
 */
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "shell/desktop/Desktop.h"

namespace kesto::shell {

// What the event loop turns native happenings into, in physical pixels.
struct Resized {
    uint32_t width { 0 };
    uint32_t height { 0 };
};
struct Moved {
    int32_t x { 0 };
    int32_t y { 0 };
};
// This is the only event whose observer answer counts: Prevent keeps the window open, and the
// answer is ignored for every other alternative.
struct CloseRequested { };
struct Destroyed { };
struct Focused {
    bool focused { false };
};
struct ScaleFactorChanged {
    double scale_factor { 1.0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
};
struct ThemeChanged {
    desktop::Theme theme { desktop::Theme::Light };
};
struct DragDrop {
    desktop::DragKind kind { desktop::DragKind::Enter };
    std::vector<std::string> paths;
    double x { 0 };
    double y { 0 };
};

using WindowEvent = std::variant<Resized, Moved, CloseRequested, Destroyed, Focused, ScaleFactorChanged, ThemeChanged, DragDrop>;

}
