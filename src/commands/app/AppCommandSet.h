#pragma once

#include "base/Result.h"
#include "bridge/CommandSet.h"
#include "commands/CommandContext.h"

namespace kesto::commands::app {

// The `app` plugin: facts about the application (name, versions, identifier, how it was
// packaged) and the application-wide commands. Every command answers at once on the main
// thread.
Result<bridge::CommandSet> make_command_set(CommandContext& context);

}
