/*
 * Holds each plugin's commands by name, and the plugins in registration order, so a call finds its
 * handler by plugin name and then by command name.
 */
#include "bridge/CommandSet.h"

#include <algorithm>
#include <cassert>

namespace kesto::bridge {

void CommandSet::add(std::string command, CommandHandler handler)
{
    // With asserts off, a second add of a name keeps the first handler, since emplace never
    // overwrites.
    [[maybe_unused]] auto const [it, inserted] = m_handlers.emplace(std::move(command), std::move(handler));
    assert(inserted && "command registered twice");
}

CommandHandler const* CommandSet::find(std::string_view command) const
{
    auto it = m_handlers.find(command);
    return it == m_handlers.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandSet::command_names() const
{
    std::vector<std::string> names;
    // Names come out sorted, in the map's order.
    for (auto const& [name, handler] : m_handlers)
        names.push_back(name);
    return names;
}

void CommandRegistry::add(CommandSet set)
{
    assert(!find(set.name()) && "plugin registered twice");
    m_sets.push_back(std::move(set));
}

CommandSet const* CommandRegistry::find(std::string_view plugin) const
{
    // Linear search. The pointer is into the vector, so a later add may move the set it names.
    auto it = std::ranges::find_if(m_sets, [&](CommandSet const& set) { return set.name() == plugin; });
    return it == m_sets.end() ? nullptr : &*it;
}

std::vector<std::string> CommandRegistry::plugin_names() const
{
    std::vector<std::string> names;
    for (auto const& set : m_sets)
        names.push_back(set.name());
    return names;
}

}
