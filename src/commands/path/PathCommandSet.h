#pragma once

#include "base/Result.h"
#include "bridge/CommandSet.h"
#include "commands/CommandContext.h"

namespace kesto::commands::path {

// The `path` plugin: base directories of the Windows user and text operations on Windows
// paths. Every command answers at once on the main thread.
Result<bridge::CommandSet> make_command_set(CommandContext& context);

}
