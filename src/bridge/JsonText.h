#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/Json.h"
#include "base/Result.h"

namespace kesto::bridge {

// The line (from 1) and column (bytes from the line's start, the byte at offset counted)
// of a byte of a JSON text: how the bridge's reader messages locate a value.
std::pair<size_t, size_t> line_and_column(std::string_view text, size_t offset);

// Reads JSON text. A failure is the reader's description followed by
// " at line L column C".
Result<Json> read_json_text(std::string_view text);

}
