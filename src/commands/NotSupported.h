#pragma once

#include <span>
#include <string>

#include "bridge/CommandSet.h"

namespace kesto::commands {

// Registers commands that exist by name but that this application does not carry out:
// each answers that it is not supported.
inline void add_unsupported(bridge::CommandSet& set, std::span<char const* const> names)
{
    for (char const* name : names) {
        set.add(name, [name](bridge::Invocation invocation) {
            invocation.respond(bridge::Answer::failure("`" + std::string(name) + "` is not supported by this application"));
        });
    }
}

}
