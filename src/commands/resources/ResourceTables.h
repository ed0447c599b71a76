#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "commands/resources/HandleTable.h"

namespace kesto::commands::resources {

// The answer of a call whose web view went away before its table could be reached.
inline constexpr char const* WEBVIEW_GONE = "failed to acquire webview reference";

// The handle tables of the application, of each window and of each web view. A window's
// and a web view's table live as long as their owner: the owner's creation adds it, its
// destruction releases it with every object still in it. Owners come and go on the main
// thread; tables are looked up from any thread.
class ResourceTables {
public:
    // Every table draws its handles from the source.
    explicit ResourceTables(HandleTable::Source source = HandleTable::default_source());

    HandleTable& application() { return m_application; }

    void add_window(std::string const& label);
    void remove_window(std::string const& label);
    void add_webview(std::string const& label, std::string const& window_label);
    void remove_webview(std::string const& label);

    // Null when the owner is gone (or was never announced).
    std::shared_ptr<HandleTable> window(std::string const& label) const;
    std::shared_ptr<HandleTable> webview(std::string const& label) const;

    // Closes the handle in the calling web view's table, else in its window's, else in the
    // application's; the failure of the last attempt is the answer. Each table's lock is
    // taken and released before the next is tried.
    Result<void> close(std::string const& webview_label, Rid rid);

    // Releases every table's objects (at exit).
    void clear();

private:
    struct WebviewEntry {
        std::string window_label;
        std::shared_ptr<HandleTable> table;
    };

    // Guards the two maps only, never a table.
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<HandleTable>> m_windows;
    std::map<std::string, WebviewEntry> m_webviews;
    HandleTable::Source m_source;
    HandleTable m_application;
};

}
