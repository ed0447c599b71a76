#pragma once

#include <optional>
#include <string>

#include "bridge/Arguments.h"
#include "bridge/CommandSet.h"
#include "commands/CommandContext.h"

namespace kesto::commands::window {

inline constexpr char const* WINDOW_NOT_FOUND = "window not found";

// The window set: queries about windows, monitors and the cursor, the maximize toggle of
// drag regions, and the window controls. Every command runs as a task on the worker pool
// and reads native state on the main thread.
bridge::CommandSet make_command_set(CommandContext& context);

// The label of the window a call is about: its `label` argument, or the calling window
// when that is absent, null or empty. Fails with the argument error of a non-string.
Result<std::string> target_label(bridge::Arguments const& args, std::string const& caller_window);

// Main thread: the window under the label, or "window not found".
Result<shell::WindowRecord*> find_window(shell::Shell& shell, std::string const& label);

// Adds the commands the application's capability does not grant (window controls).
void add_controls(bridge::CommandSet& set, CommandContext& context);

}
