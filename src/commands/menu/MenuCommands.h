#pragma once

#include "base/Result.h"
#include "bridge/CommandSet.h"
#include "commands/CommandContext.h"

namespace kesto::commands::menu {

inline constexpr char const* UNEXPECTED_KIND = "unexpected menu item kind";
inline constexpr char const* MENU_ERROR_PREFIX = "menu error: ";

// The `menu` commands: menus and items for the calling web view's handle table, menu bars,
// the application menu, pop-ups, and menu events sent through the page's channels.
Result<bridge::CommandSet> make_command_set(CommandContext& context);

}
