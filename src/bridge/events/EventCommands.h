#pragma once

#include <string_view>

#include "bridge/CommandSet.h"
#include "bridge/ListenerRegistry.h"
#include "bridge/events/EventEmitter.h"
#include "shell/Shell.h"

namespace kesto::bridge {

constexpr std::string_view INVALID_EVENT_NAME = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Letters and digits of any script, "-", "/", ":" and "_"; the empty name passes.
bool is_valid_event_name(std::string_view name);

// The `event` plugin: listen, unlisten, emit and emit_to. Its handlers run on the main
// thread, where pages are evaluated, and answer once the evaluations have completed.
CommandSet make_event_command_set(shell::Shell& shell, ListenerRegistry& listeners, EventEmitter& events);

}
