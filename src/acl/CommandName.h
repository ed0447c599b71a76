#pragma once

#include <cstdint>
#include <string_view>

namespace kesto::acl {

inline constexpr std::string_view PLUGIN_COMMAND_PREFIX = "plugin:";

// The parts of a command name as a page sends it. "plugin:<plugin>|<command>" addresses a
// plugin: the plugin is the text up to the first "|", the command the text after it up to
// the next "|" (empty without a "|"), and anything after a second "|" is ignored. Any
// other name is a command of the application itself and is kept whole.
struct CommandName {
    enum class Kind : uint8_t {
        Plugin,
        Application,
    };
    Kind kind;
    // Empty for an application command.
    std::string_view plugin;
    std::string_view command;

    bool operator==(CommandName const&) const = default;
};

// The views refer to the text passed in.
CommandName split_command_name(std::string_view name);

}
