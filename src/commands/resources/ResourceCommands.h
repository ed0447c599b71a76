#pragma once

#include "bridge/CommandSet.h"
#include "commands/CommandContext.h"

namespace kesto::commands::resources {

// `close`: releases a handle of the calling web view, its window or the application.
bridge::CommandSet make_command_set(CommandContext& context);

}
