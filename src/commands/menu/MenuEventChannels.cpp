#include "commands/menu/MenuEventChannels.h"

#include <optional>

namespace kesto::commands::menu {

void MenuEventChannels::register_channel(std::string const& id, bridge::Channel channel)
{
    std::optional<bridge::Channel> replaced;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_channels.find(id);
        if (it != m_channels.end()) {
            replaced = std::move(it->second);
            it->second = std::move(channel);
        } else {
            m_channels.emplace(id, std::move(channel));
        }
    }
    // A replaced channel that nobody else holds tells its page that it ended: that is
    // evaluated outside the lock.
}

void MenuEventChannels::send(std::string const& id) const
{
    std::optional<bridge::Channel> channel;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_channels.find(id);
        if (it == m_channels.end())
            return;
        channel = it->second;
    }
    channel->send_json(Json(id));
}

}
