#pragma once

#include <optional>

#include "base/Image.h"

namespace kesto::config {

// The icon every window shows unless it was given one of its own: the product mark,
// 32 × 32 pixels. Built once, on first use, and shared read-only for the life of the
// process; callers that need their own image copy it.
std::optional<Image> const& default_window_icon();

}
