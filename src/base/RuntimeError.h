#pragma once

#include <string>
#include <string_view>

#include "base/Result.h"

namespace kesto {

// What the platform beneath (the window system, the web-view engine, the main thread's
// loop) failed at is told to callers and pages behind this prefix.
inline constexpr std::string_view RUNTIME_ERROR_PREFIX = "runtime error: ";

inline std::string runtime_error_text(std::string_view message)
{
    std::string text(RUNTIME_ERROR_PREFIX);
    text += message;
    return text;
}

inline std::unexpected<Error> runtime_failure(std::string_view message)
{
    return failure(runtime_error_text(message));
}

inline std::unexpected<Error> runtime_failure(Error const& error)
{
    return runtime_failure(error.message);
}

}
