#include "bridge/ChannelDataStore.h"

namespace kesto::bridge {

uint32_t ChannelDataStore::store(std::string const& webview_label, ChannelBody body)
{
    std::lock_guard lock(m_lock);
    auto& entries = m_webviews[webview_label];
    uint32_t const id = entries.next_id++;
    entries.bodies.insert_or_assign(id, std::move(body));
    return id;
}

std::optional<ChannelBody> ChannelDataStore::take(std::string_view webview_label, uint32_t data_id)
{
    std::lock_guard lock(m_lock);
    auto webview = m_webviews.find(webview_label);
    if (webview == m_webviews.end())
        return std::nullopt;
    auto entry = webview->second.bodies.find(data_id);
    if (entry == webview->second.bodies.end())
        return std::nullopt;
    ChannelBody body = std::move(entry->second);
    webview->second.bodies.erase(entry);
    return body;
}

void ChannelDataStore::remove_webview(std::string_view webview_label)
{
    std::lock_guard lock(m_lock);
    if (auto webview = m_webviews.find(webview_label); webview != m_webviews.end())
        m_webviews.erase(webview);
}

}
