#pragma once

#include <optional>
#include <string_view>

#include "base/Result.h"

namespace kesto {

enum class DesktopChoice {
    // The windows exist only as the model; the browser runs headless.
    Virtual,
    // The model is shown on the X display, and the browser draws into it.
    Presented,
};

// What KESTO_DESKTOP asks for ("virtual", "real", or nothing) against whether an X display
// answers. Nothing asked: the display decides. "real" without a display fails; so does a
// value that is neither, rather than being taken for one of them.
Result<DesktopChoice> choose_desktop(std::optional<std::string_view> requested, bool display_reachable);

}
