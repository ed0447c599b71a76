#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/Json.h"
#include "base/Result.h"

namespace kesto::bridge {

// How deep arrays and objects may nest in what a page sends. Far above any real front
// end's data, and low enough that the recursive copies and writers of values (answers,
// event payloads, argument errors) stay well inside a thread's stack.
inline constexpr size_t MAX_JSON_DEPTH = 512;

// The line (from 1) and column (bytes from the line's start, the byte at offset counted)
// of a byte of a JSON text: how the bridge's reader messages locate a value.
std::pair<size_t, size_t> line_and_column(std::string_view text, size_t offset);

// Reads JSON text without growing the stack with its nesting. A failure is the reader's
// description followed by " at line L column C"; text nested deeper than MAX_JSON_DEPTH
// fails at the bracket that goes too deep.
Result<Json> read_json_text(std::string_view text);

}
