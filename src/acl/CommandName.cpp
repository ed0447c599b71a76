/*
 * Splits a command name into plugin and command parts, as views into the given text.
 */
#include "acl/CommandName.h"

namespace kesto::acl {

CommandName split_command_name(std::string_view name)
{
    if (!name.starts_with(PLUGIN_COMMAND_PREFIX))
        return { CommandName::Kind::Application, {}, name };
    auto rest = name.substr(PLUGIN_COMMAND_PREFIX.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos)
        return { CommandName::Kind::Plugin, rest, {} };
    auto command = rest.substr(bar + 1);
    // For "plugin:fs|read|x", rest is "fs|read|x", giving plugin "fs" and command "read".
    return { CommandName::Kind::Plugin, rest.substr(0, bar), command.substr(0, command.find('|')) };
}

}
