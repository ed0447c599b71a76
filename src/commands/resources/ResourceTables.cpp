/*
 * Keeps the application's handle table plus one table for each announced window and web view. Each
 * of these is a shared HandleTable, so a lookup can keep using a table after its owner is removed.
 * The maps change under one mutex; tables are cleared or closed through copied pointers outside
 * it. close walks web view, window, then application, using the window label recorded when the web
 * view was added.
 */
#include "commands/resources/ResourceTables.h"

#include <vector>

namespace kesto::commands::resources {

ResourceTables::ResourceTables(HandleTable::Source source)
    : m_source(std::move(source))
    , m_application(m_source)
{
}

void ResourceTables::add_window(std::string const& label)
{
    std::lock_guard lock(m_mutex);
    // A label already present keeps its table and its objects; the table made for this call is
    // discarded.
    m_windows.try_emplace(label, std::make_shared<HandleTable>(m_source));
}

void ResourceTables::remove_window(std::string const& label)
{
    std::shared_ptr<HandleTable> table;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(label);
        if (it == m_windows.end())
            return;
        table = std::move(it->second);
        m_windows.erase(it);
    }
    // A command still holding the table must not keep its objects alive.
    table->clear();
}

void ResourceTables::add_webview(std::string const& label, std::string const& window_label)
{
    std::lock_guard lock(m_mutex);
    m_webviews.try_emplace(label, WebviewEntry { window_label, std::make_shared<HandleTable>(m_source) });
}

void ResourceTables::remove_webview(std::string const& label)
{
    std::shared_ptr<HandleTable> table;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_webviews.find(label);
        if (it == m_webviews.end())
            return;
        // As in remove_window, the table is cleared only after the lock is released.
        table = std::move(it->second.table);
        m_webviews.erase(it);
    }
    table->clear();
}

std::shared_ptr<HandleTable> ResourceTables::window(std::string const& label) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

std::shared_ptr<HandleTable> ResourceTables::webview(std::string const& label) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_webviews.find(label);
    return it == m_webviews.end() ? nullptr : it->second.table;
}

Result<void> ResourceTables::close(std::string const& webview_label, Rid rid)
{
    std::shared_ptr<HandleTable> webview_table;
    std::shared_ptr<HandleTable> window_table;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_webviews.find(webview_label); it != m_webviews.end()) {
            webview_table = it->second.table;
            // A window never announced, or already removed, simply drops out of the chain.
            if (auto window = m_windows.find(it->second.window_label); window != m_windows.end())
                window_table = window->second;
        }
    }
    // A failed close in the web view's table falls through to the next table, so only the
    // application table's failure message reaches the caller. For an unknown web view, only the
    // application table is tried.
    if (webview_table && webview_table->close(rid))
        return {};
    if (window_table && window_table->close(rid))
        return {};
    return m_application.close(rid);
}

void ResourceTables::clear()
{
    std::vector<std::shared_ptr<HandleTable>> tables;
    {
        std::lock_guard lock(m_mutex);
        // Owned objects go before their owners' ones, as when the owners are destroyed.
        for (auto& [label, entry] : m_webviews)
            tables.push_back(std::move(entry.table));
        for (auto& [label, table] : m_windows)
            tables.push_back(std::move(table));
        m_windows.clear();
        m_webviews.clear();
    }
    for (auto const& table : tables)
        table->clear();
    // The application table is cleared last, after every window and web view table.
    m_application.clear();
}

}
