#pragma once

#include <span>
#include <string>

#include "bridge/CommandSet.h"
#include "commands/CommandContext.h"

namespace kesto::commands::image {

// `new`, `from_bytes`, `from_path`, `rgba` and `size`: images in the calling web view's
// handle table.
bridge::CommandSet make_command_set(CommandContext& context);

// A JSON array of the byte values: "[1,2,3]".
std::string byte_array_json(std::span<uint8_t const> bytes);

}
