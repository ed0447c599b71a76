#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acl/AccessAuthority.h"
#include "acl/CustomSchemeRegistry.h"
#include "acl/OriginClassifier.h"
#include "bridge/Channel.h"
#include "bridge/ChannelCommands.h"
#include "bridge/CommandSet.h"
#include "bridge/Transport.h"
#include "bridge/WebviewHost.h"
#include "config/permissions/PermissionTables.h"

namespace kesto::bridge::test {

inline constexpr std::string_view TEST_KEY = "0123456789abcdefghij";
inline constexpr std::string_view FRONTEND_ORIGIN = "https://app.talvo.com";

// Web views by label with their windows, and every script evaluated in them.
class FakeHost final : public WebviewHost {
public:
    std::map<std::string, std::string> windows_of_webviews {
        { "main", "main" },
        { "side", "main" },
        { "other", "other" },
    };

    std::optional<std::string> window_of_webview(std::string const& webview_label) const override
    {
        auto it = windows_of_webviews.find(webview_label);
        return it == windows_of_webviews.end() ? std::nullopt : std::optional(it->second);
    }

    void evaluate_later(std::string webview_label, webview::DocumentId document, std::string script) override
    {
        std::lock_guard lock(m_lock);
        m_scripts.emplace_back(std::move(webview_label), std::move(script));
        m_documents.push_back(std::move(document));
    }

    // Recorded as evaluate_later; `not_run` waits for the test to say the scripts did not run.
    void evaluate_later_or(std::string webview_label, webview::DocumentId document, std::string script, std::move_only_function<void()> not_run) override
    {
        evaluate_later(std::move(webview_label), std::move(document), std::move(script));
        std::lock_guard lock(m_lock);
        m_not_run.push_back(std::move(not_run));
    }

    // As if every script given with `not_run` so far had not run.
    void fail_scripts_that_watch()
    {
        std::vector<std::move_only_function<void()>> not_run;
        {
            std::lock_guard lock(m_lock);
            not_run.swap(m_not_run);
        }
        for (auto& run : not_run)
            run();
    }

    // The document of each evaluation, in order, whichever the web view.
    std::vector<webview::DocumentId> documents() const
    {
        std::lock_guard lock(m_lock);
        return m_documents;
    }

    std::vector<std::string> scripts(std::string const& webview_label = "main") const
    {
        std::lock_guard lock(m_lock);
        std::vector<std::string> found;
        for (auto const& [label, script] : m_scripts) {
            if (label == webview_label)
                found.push_back(script);
        }
        return found;
    }

    void clear()
    {
        std::lock_guard lock(m_lock);
        m_scripts.clear();
        m_documents.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<std::string, std::string>> m_scripts;
    std::vector<webview::DocumentId> m_documents;
    std::vector<std::move_only_function<void()>> m_not_run;
};

// Where one request's answer lands.
struct ResponseSlot {
    std::mutex lock;
    std::optional<webview::ResourceResponse> response;
    int answers { 0 };
    bool destroyed { false };
};

class RecordingResponder final : public webview::ResourceResponder {
public:
    explicit RecordingResponder(std::shared_ptr<ResponseSlot> slot)
        : m_slot(std::move(slot))
    {
    }
    ~RecordingResponder() override
    {
        std::lock_guard lock(m_slot->lock);
        m_slot->destroyed = true;
    }
    void respond(webview::ResourceResponse response) override
    {
        std::lock_guard lock(m_slot->lock);
        ++m_slot->answers;
        m_slot->response = std::move(response);
    }

private:
    std::shared_ptr<ResponseSlot> m_slot;
};

// A transport over the application's permission tables plus a "test" plugin granted to
// the window "main" for local pages. Its commands: `echo` answers the body it got (JSON
// as JSON, bytes as bytes); `answer` answers {"json": text} / {"bytes": count} /
// {"failure": value} as given; `later` answers from another thread; `drop` lets its
// invocation go; `twice` answers two times.
class TransportFixture {
public:
    TransportFixture();
    ~TransportFixture();

    webview::ResourceRequest request(std::string_view cmd, std::string_view json_body = "{}") const;
    std::shared_ptr<ResponseSlot> send(webview::ResourceRequest request, std::string const& webview_label = "main");
    // Sends and expects an answer at once.
    webview::ResourceResponse call(webview::ResourceRequest request, std::string const& webview_label = "main");
    // Joins the threads of `later` so that their answers have landed.
    void settle();
    // A transport over the same tables that reads large calls through the given hooks.
    std::unique_ptr<Transport> make_transport(std::function<void(std::move_only_function<void()>)> elsewhere, std::function<bool(std::move_only_function<void()>)> back);

    // A message-channel call's JSON text.
    static std::string message(std::string_view cmd, std::string_view payload_json, bool blocked = true, std::string_view key = TEST_KEY);

    FakeHost host;
    CommandRegistry commands;
    std::unique_ptr<acl::AccessAuthority> authority;
    acl::CustomSchemeRegistry schemes;
    std::optional<acl::OriginClassifier> origins;
    std::shared_ptr<ChannelHub> channels;
    std::unique_ptr<Transport> transport;

private:
    std::mutex m_threads_lock;
    std::vector<std::thread> m_threads;
};

std::optional<std::string> header(webview::ResourceResponse const& response, std::string_view name);
std::string body_text(webview::ResourceResponse const& response);

}
