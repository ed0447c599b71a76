#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/EvaluatedScripts.h"

namespace kesto::bridge {

// Bodies too large to evaluate inline wait here until the page fetches them, per web view
// and by data id (counting up from 0 for each web view). Shared by every web view and
// thread; the lock is held only for a map edit.
class ChannelDataStore {
public:
    // Keeps the body and answers its data id.
    uint32_t store(std::string const& webview_label, ChannelBody body);
    // Removes and answers the body, or none when there is no such entry.
    std::optional<ChannelBody> take(std::string_view webview_label, uint32_t data_id);
    // Drops every entry of a web view that is gone.
    void remove_webview(std::string_view webview_label);

private:
    struct WebviewEntries {
        uint32_t next_id { 0 };
        std::map<uint32_t, ChannelBody> bodies;
    };

    std::mutex m_lock;
    std::map<std::string, WebviewEntries, std::less<>> m_webviews;
};

}
