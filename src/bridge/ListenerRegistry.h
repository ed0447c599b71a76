#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ListenerTarget.h"
#include "shell/webview/Engine.h"

namespace kesto::bridge {

// The native record of page listeners: web view label → event name → listeners, in the
// order they were stored. A listener belongs to the document that registered it: events
// reach it only there, and it goes when that document is gone. One lock, held only for a
// lookup or an edit.
class ListenerRegistry {
public:
    struct Listener {
        uint32_t event_id { 0 };
        ListenerTarget target;
        webview::DocumentId document;
    };
    struct Place {
        std::string webview_label;
        webview::DocumentId document;
        friend bool operator==(Place const&, Place const&) = default;
    };

    // The application's one counter of event ids.
    uint32_t next_event_id() { return m_next_event_id.fetch_add(1); }

    void add(std::string const& webview_label, std::string const& event, Listener listener);
    void remove(std::string const& webview_label, std::string const& event, uint32_t event_id);
    void remove_webview(std::string const& webview_label);
    // Every listener the document registered.
    void remove_document(std::string const& webview_label, webview::DocumentId const& document);
    // The documents of the web view that have listeners, each once.
    std::vector<webview::DocumentId> documents(std::string const& webview_label) const;

    // Every web view with listeners for the event, with those listeners.
    std::vector<std::pair<std::string, std::vector<Listener>>> listeners_for(std::string_view event) const;
    // The documents that listen for the event aimed at this window in particular (Window
    // or WebviewWindow with its label; Any does not count), each once.
    std::vector<Place> listeners_aimed_at_window(std::string_view event, std::string_view window_label) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::map<std::string, std::vector<Listener>, std::less<>>> m_listeners;
    std::atomic<uint32_t> m_next_event_id { 0 };
};

}
