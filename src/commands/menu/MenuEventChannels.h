#pragma once

#include <map>
#include <mutex>
#include <string>

#include "bridge/Channel.h"

namespace kesto::commands::menu {

// Which channel hears the activations of an item id. One table for the whole application;
// a later registration for an id replaces the earlier one, and none is ever removed.
class MenuEventChannels {
public:
    void register_channel(std::string const& id, bridge::Channel channel);
    // Sends the id, as a JSON string, through the channel registered for it, if any.
    void send(std::string const& id) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, bridge::Channel> m_channels;
};

}
