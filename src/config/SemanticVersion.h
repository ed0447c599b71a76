#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace kesto::config {

// A version in the Semantic Versioning 2.0.0 form: MAJOR.MINOR.PATCH, optionally followed
// by "-" and dot-separated pre-release identifiers and by "+" and build identifiers.
struct SemanticVersion {
    static Result<SemanticVersion> parse(std::string_view text);

    std::string to_string() const;

    uint64_t major { 0 };
    uint64_t minor { 0 };
    uint64_t patch { 0 };
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    friend bool operator==(SemanticVersion const&, SemanticVersion const&) = default;
};

}
