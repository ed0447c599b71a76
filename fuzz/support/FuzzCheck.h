#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kesto::fuzz {

// Stops the run when a property fails, so that libFuzzer keeps the input as a crash.
inline void require(bool condition, char const* what, std::string_view detail = {})
{
    if (condition)
        return;
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}
