#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/EvaluatedScripts.h"
#include "shell/webview/Engine.h"

namespace kesto::bridge {

// Bodies too large to evaluate inline wait here until the page fetches them, per web view
// and by data id. Each is kept for one document, the one its message is evaluated in, and
// only that document can take it: any other document, frame or worker of any web view
// finds nothing, and leaves it in place. Data ids come from the system's random source, so
// that a page cannot name another's data by counting. Shared by every web view and thread;
// the lock is held only for a map edit.
class ChannelDataStore {
public:
    // Keeps the body for the document and answers its data id.
    uint32_t store(std::string const& webview_label, webview::DocumentId const& document, ChannelBody body);
    // Removes and answers the body when it was kept for the requesting document; none (and
    // nothing removed) otherwise.
    std::optional<ChannelBody> take(std::string_view webview_label, webview::DocumentId const& requester, uint32_t data_id);
    // Drops an entry that its document can no longer take (the document is gone).
    void remove(std::string_view webview_label, uint32_t data_id);
    // Drops every entry of a web view that is gone.
    void remove_webview(std::string_view webview_label);

private:
    struct Entry {
        webview::DocumentId document;
        ChannelBody body;
    };

    std::mutex m_lock;
    std::map<std::string, std::map<uint32_t, Entry>, std::less<>> m_webviews;
};

}
