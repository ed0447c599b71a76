/*
 * Keeps page listeners in nested maps keyed by web view label and then event name, and each method
 * holds the one mutex for its whole body. Removals drop event entries left empty, so lookups only
 * meet events that still have listeners; a web view's entry stays until remove_webview. Queries
 * return copies built under the lock, which callers may use after it is released.
 */
#include "bridge/ListenerRegistry.h"

#include <algorithm>

namespace kesto::bridge {

void ListenerRegistry::add(std::string const& webview_label, std::string const& event, Listener listener)
{
    std::lock_guard lock(m_mutex);
    // operator[] creates the web view and event entries on first use. Nothing checks for a
    // repeated event_id, so a second add with the same id stores a second listener, and remove
    // later drops both.
    m_listeners[webview_label][event].push_back(std::move(listener));
}

void ListenerRegistry::remove(std::string const& webview_label, std::string const& event, uint32_t event_id)
{
    std::lock_guard lock(m_mutex);
    auto webview = m_listeners.find(webview_label);
    if (webview == m_listeners.end())
        return;
    auto listeners = webview->second.find(event);
    if (listeners == webview->second.end())
        return;
    // Every listener with this id goes. Dropping the emptied event entry keeps listeners_for and
    // listeners_aimed_at_window from walking it.
    std::erase_if(listeners->second, [&](Listener const& listener) { return listener.event_id == event_id; });
    if (listeners->second.empty())
        webview->second.erase(listeners);
}

void ListenerRegistry::remove_webview(std::string const& webview_label)
{
    std::lock_guard lock(m_mutex);
    m_listeners.erase(webview_label);
}

void ListenerRegistry::remove_document(std::string const& webview_label, webview::DocumentId const& document)
{
    std::lock_guard lock(m_mutex);
    auto webview = m_listeners.find(webview_label);
    if (webview == m_listeners.end())
        return;
    for (auto it = webview->second.begin(); it != webview->second.end();) {
        std::erase_if(it->second, [&](Listener const& listener) { return listener.document == document; });
        // erase answers the next entry, so the loop neither skips an entry nor steps from one that
        // is gone.
        it = it->second.empty() ? webview->second.erase(it) : std::next(it);
    }
}

std::vector<webview::DocumentId> ListenerRegistry::documents(std::string const& webview_label) const
{
    std::vector<webview::DocumentId> documents;
    std::lock_guard lock(m_mutex);
    auto webview = m_listeners.find(webview_label);
    if (webview == m_listeners.end())
        return documents;
    for (auto const& [event, listeners] : webview->second) {
        for (auto const& listener : listeners) {
            // A linear search keeps each document once, in the order first met across events in
            // name order.
            if (std::ranges::find(documents, listener.document) == documents.end())
                documents.push_back(listener.document);
        }
    }
    return documents;
}

std::vector<std::pair<std::string, std::vector<ListenerRegistry::Listener>>> ListenerRegistry::listeners_for(std::string_view event) const
{
    std::vector<std::pair<std::string, std::vector<Listener>>> result;
    std::lock_guard lock(m_mutex);
    for (auto const& [webview, events] : m_listeners) {
        auto it = events.find(event);
        // Only web views holding a listener for the event appear, each with its listeners copied
        // out.
        if (it != events.end() && !it->second.empty())
            result.emplace_back(webview, it->second);
    }
    return result;
}

std::vector<ListenerRegistry::Place> ListenerRegistry::listeners_aimed_at_window(std::string_view event, std::string_view window_label) const
{
    std::vector<Place> places;
    std::lock_guard lock(m_mutex);
    for (auto const& [webview, events] : m_listeners) {
        auto it = events.find(event);
        if (it == events.end())
            continue;
        for (auto const& listener : it->second) {
            Place place { webview, listener.document };
            // Place compares label and document, so two listeners in one document give one entry.
            if (listener.target.is_aimed_at_window(window_label) && std::ranges::find(places, place) == places.end())
                places.push_back(std::move(place));
        }
    }
    return places;
}

}
