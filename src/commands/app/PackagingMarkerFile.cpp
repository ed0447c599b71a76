#include "commands/app/PackagingMarker.h"

namespace kesto::commands::app {

namespace {

constexpr size_t SUFFIX_LENGTH = PACKAGING_MARKER_LENGTH - PACKAGING_MARKER_PREFIX.size();

// A full marker: the prefix, three characters and the terminating NUL. The prefix alone, as
// a program's own text constant, ends in NUL right after it and does not count.
bool is_marker_at(std::string_view file, size_t offset)
{
    if (offset + PACKAGING_MARKER_LENGTH >= file.size() || file[offset + PACKAGING_MARKER_LENGTH] != '\0')
        return false;
    for (size_t index = PACKAGING_MARKER_PREFIX.size(); index < PACKAGING_MARKER_LENGTH; ++index) {
        if (file[offset + index] == '\0')
            return false;
    }
    return true;
}

}

Result<void> rewrite_packaging_marker(std::string& file, std::string_view suffix)
{
    if (suffix.size() > SUFFIX_LENGTH || suffix.find('\0') != std::string_view::npos)
        return failure("the suffix must be at most 3 characters, without NUL");

    std::optional<size_t> found;
    for (size_t offset = file.find(PACKAGING_MARKER_PREFIX); offset != std::string::npos;
        offset = file.find(PACKAGING_MARKER_PREFIX, offset + 1)) {
        if (!is_marker_at(file, offset))
            continue;
        if (found)
            return failure("the file holds more than one packaging marker");
        found = offset;
    }
    if (!found)
        return failure("the file holds no packaging marker");

    auto const start = *found + PACKAGING_MARKER_PREFIX.size();
    for (size_t index = 0; index < SUFFIX_LENGTH; ++index)
        file[start + index] = index < suffix.size() ? suffix[index] : '\0';
    return {};
}

}
