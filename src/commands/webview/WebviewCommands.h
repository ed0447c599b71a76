#pragma once

#include "bridge/CommandSet.h"
#include "commands/CommandContext.h"

namespace kesto::commands::webview {

inline constexpr char const* WEBVIEW_NOT_FOUND = "webview not found";

// The web view set: which web views exist, and where each sits in its window.
bridge::CommandSet make_command_set(CommandContext& context);

}
