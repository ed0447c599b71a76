/*
 * Keeps large channel bodies per web view, under random data ids, until the owning document takes
 * them, with one mutex around every map edit.
 */
#include "bridge/ChannelDataStore.h"

#include "base/RandomBytes.h"

namespace kesto::bridge {

namespace {

// What was kept for "whichever document is top-level" (the document named when the
// message was sent) goes to a document of the top-level frame; anything else only to the
// document itself.
bool may_take(webview::DocumentId const& owner, webview::DocumentId const& requester)
{
    // A body kept for the top-level placeholder may be taken by whatever document is in the top
    // frame.
    if (owner.is_top_level())
        return requester.is_in_top_frame();
    return owner == requester;
}

}

uint32_t ChannelDataStore::store(std::string const& webview_label, webview::DocumentId const& document, ChannelBody body)
{
    std::lock_guard lock(m_lock);
    auto& entries = m_webviews[webview_label];
    // Redrawn while the id is taken in this web view's map; ids are unique per web view only.
    uint32_t id = random_u32();
    while (entries.contains(id))
        id = random_u32();
    entries.emplace(id, Entry { document, std::move(body) });
    return id;
}

std::optional<ChannelBody> ChannelDataStore::take(std::string_view webview_label, webview::DocumentId const& requester, uint32_t data_id)
{
    std::lock_guard lock(m_lock);
    auto webview = m_webviews.find(webview_label);
    if (webview == m_webviews.end())
        return std::nullopt;
    auto entry = webview->second.find(data_id);
    // A mismatched requester leaves the entry in place for its own document.
    if (entry == webview->second.end() || !may_take(entry->second.document, requester))
        return std::nullopt;
    ChannelBody body = std::move(entry->second.body);
    webview->second.erase(entry);
    return body;
}

void ChannelDataStore::remove_webview(std::string_view webview_label)
{
    std::lock_guard lock(m_lock);
    if (auto webview = m_webviews.find(webview_label); webview != m_webviews.end())
        m_webviews.erase(webview);
}

void ChannelDataStore::remove(std::string_view webview_label, uint32_t data_id)
{
    std::lock_guard lock(m_lock);
    // An unknown web view or id is a no-op, so a late cleanup after remove_webview does no harm.
    auto webview = m_webviews.find(webview_label);
    if (webview != m_webviews.end())
        webview->second.erase(data_id);
}

}
