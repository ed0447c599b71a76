#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "InProcessApplication.h"
#include "base/Json.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/scripted/ScriptedEngine.h"

namespace kesto::test {

// What one call through the custom scheme came back with.
struct InvokeResult {
    // False when no response came: the call was dropped (wrong invoke key) or timed out.
    bool answered { false };
    // The shell let the request go without a response.
    bool dropped { false };
    uint16_t status { 0 };
    webview::HeaderList headers;
    // The "Kesto-Response" header: "ok" or "error"; none on a request failure.
    std::optional<std::string> kesto_response;
    std::vector<uint8_t> body;
    // The body read as JSON when the response says it is JSON; null otherwise.
    Json json;

    bool ok() const { return kesto_response == "ok"; }
    bool is_error() const { return kesto_response == "error"; }
    std::string text() const { return { body.begin(), body.end() }; }
    // A response header by name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

// How a call differs from what the page's transport script would send.
struct InvokeOptions {
    // Extra request headers, as a page passes them in the call's options.
    webview::HeaderList headers;
    // Replacements for the headers the transport script sets; none sends the usual value.
    std::optional<std::string> invoke_key;
    std::optional<std::string> content_type;
    std::optional<std::string> origin;
    std::optional<std::string> callback;
    std::optional<std::string> error;
    // Leaves these headers out altogether (names as written above, e.g. "Origin").
    std::vector<std::string> omit_headers;
    std::string method { "POST" };
    // The document that sends it; by default whichever is top-level.
    webview::DocumentId document;
    std::chrono::milliseconds timeout { std::chrono::seconds(10) };
};

// The page's request has its answer, or the shell let it go without one.
bool answered_or_dropped(webview::ScriptedEngine::PendingResponse& pending);

// The whole application in-process, on the virtual desktop with the scripted engine. The
// test is both the user (the desktop's driver) and the page (the scripted engine's pages),
// and it turns the loop itself.
class ApplicationHarness : public InProcessApplication {
public:
    struct Options : InProcessApplication::Options {
        std::optional<std::string> runtime_version { "1.0.0" };
    };

    // The user's profile lies in a fresh temporary home, removed with the harness.
    ApplicationHarness();
    explicit ApplicationHarness(Options options);

    webview::ScriptedEngine& engine();
    webview::ScriptedEngine::Page* page(std::string const& webview_label);

    // Calls a command as the page of the web view would: a POST on its "ipc" scheme with
    // the payload as JSON, the transport headers and the Origin of the page's current
    // URL. Turns the loop until the answer arrives.
    InvokeResult invoke(std::string const& webview_label, std::string const& cmd, Json payload = Json::object(), InvokeOptions options = {});
    // The same with a raw body ("application/octet-stream").
    InvokeResult invoke_bytes(std::string const& webview_label, std::string const& cmd, std::vector<uint8_t> body, InvokeOptions options = {});
    // Sends a request exactly as given and waits for its answer.
    InvokeResult send_request(std::string const& webview_label, webview::ResourceRequest request, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The request `invoke` sends, for callers that send it themselves.
    webview::ResourceRequest invoke_request(std::string const& webview_label, std::string const& cmd, Json const& payload = Json::object(), InvokeOptions const& options = {});
    // The origin of the page's current URL, "null" when it has none.
    std::string page_origin(std::string const& webview_label);
    // The web view's "ipc" URL for a path, in the http or https form the web view uses.
    std::string ipc_url(std::string const& webview_label, std::string_view path);

private:
    webview::ResourceRequest request_with_body(std::string const& webview_label, std::string const& cmd, std::string content_type, std::vector<uint8_t> body, InvokeOptions const& options);

    webview::ScriptedEngine* m_engine { nullptr };
    uint32_t m_next_callback_id { 1000 };
};

}
