/*
 * Runs the application in-process with a ScriptedEngine and lets a test call commands as a page
 * would. The engine factory passed to the base keeps a raw pointer to the engine it builds, and
 * page() uses that pointer to find the page behind a web view's host window. invoke and
 * invoke_bytes build a request through request_with_body, which sets the transport headers.
 * send_request then hands the request to that page and turns the loop until the response arrives,
 * the request is dropped or the timeout passes, and copies what came back into an InvokeResult.
 */
#include "ApplicationHarness.h"

#include "bridge/BridgeCall.h"
#include "web/Url.h"

namespace kesto::test {

ApplicationHarness::ApplicationHarness()
    : ApplicationHarness(Options {})
{
}

ApplicationHarness::ApplicationHarness(Options options)
    : InProcessApplication(options, [this, version = options.runtime_version](webview::MainThreadPoster poster) -> std::unique_ptr<webview::Engine> {
        auto engine = std::make_unique<webview::ScriptedEngine>(std::move(poster), version);
        m_engine = engine.get();
        return engine;
    })
{
}

webview::ScriptedEngine& ApplicationHarness::engine()
{
    return *m_engine;
}

webview::ScriptedEngine::Page* ApplicationHarness::page(std::string const& webview_label)
{
    auto* record = shell().webview(webview_label);
    // A label with no web view record gives null without asking the engine.
    return record ? m_engine->page_for_host(record->host_window) : nullptr;
}

namespace {

// The page's encodeURIComponent: everything but letters, digits and "-_.!~*'()".
std::string encode_uri_component(std::string_view text)
{
    // Every byte other than an ASCII letter, digit or one of these marks is percent-encoded on its
    // own. So "a b" becomes "a%20b", and the UTF-8 "é" (C3 A9) becomes "%C3%A9".
    static constexpr std::string_view UNRESERVED = "-_.!~*'()";
    std::string encoded;
    for (char const c : text) {
        bool const keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || UNRESERVED.find(c) != std::string_view::npos;
        if (keep) {
            encoded.push_back(c);
        } else {
            static constexpr char HEX[] = "0123456789ABCDEF";
            // The cast makes bytes above 0x7F give high and low nibbles in 0 to 15, so they index
            // HEX correctly.
            auto const byte = static_cast<unsigned char>(c);
            encoded.push_back('%');
            encoded.push_back(HEX[byte >> 4]);
            encoded.push_back(HEX[byte & 0xF]);
        }
    }
    return encoded;
}

}

std::optional<std::string> InvokeResult::header(std::string_view name) const
{
    auto value = bridge::find_header(headers, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

InvokeResult ApplicationHarness::invoke(std::string const& webview_label, std::string const& cmd, Json payload, InvokeOptions options)
{
    return send_request(webview_label, invoke_request(webview_label, cmd, payload, options), options.timeout);
}

InvokeResult ApplicationHarness::invoke_bytes(std::string const& webview_label, std::string const& cmd, std::vector<uint8_t> body, InvokeOptions options)
{
    return send_request(webview_label, request_with_body(webview_label, cmd, "application/octet-stream", std::move(body), options), options.timeout);
}

webview::ResourceRequest ApplicationHarness::invoke_request(std::string const& webview_label, std::string const& cmd, Json const& payload, InvokeOptions const& options)
{
    // The payload is serialized once, and the bytes of that text become the body.
    std::string const text = to_json_text(payload);
    return request_with_body(webview_label, cmd, "application/json", { text.begin(), text.end() }, options);
}

std::string ApplicationHarness::page_origin(std::string const& webview_label)
{
    if (auto* page = this->page(webview_label)) {
        // A page with no URL, or one that does not parse, falls through to "null", just as a
        // missing page does.
        if (auto url = web::parse_url(page->current_url()))
            return url->origin();
    }
    return "null";
}

std::string ApplicationHarness::ipc_url(std::string const& webview_label, std::string_view path)
{
    auto* record = shell().webview(webview_label);
    bool const https = record && record->use_https_scheme;
    return std::string(https ? "https" : "http") + "://ipc.localhost/" + std::string(path);
}

webview::ResourceRequest ApplicationHarness::request_with_body(std::string const& webview_label, std::string const& cmd, std::string content_type, std::vector<uint8_t> body, InvokeOptions const& options)
{
    // Each request takes two ids from one counter that starts at 1000: the first request gets
    // callback 1000 and error 1001, the next gets 1002 and 1003. The ids are taken even when those
    // headers are replaced or left out.
    uint32_t const callback = m_next_callback_id++;
    uint32_t const error = m_next_callback_id++;

    webview::ResourceRequest request;
    request.method = options.method;
    request.url = ipc_url(webview_label, encode_uri_component(cmd));
    request.headers = options.headers;
    // An omitted name sends no header at all. Otherwise any header of that name from
    // options.headers is removed first, using find_header's matching, so exactly one remains: the
    // replacement if given, else the usual value.
    auto const set = [&](std::string const& name, std::optional<std::string> const& replacement, std::string usual) {
        if (std::ranges::find(options.omit_headers, name) != options.omit_headers.end())
            return;
        std::erase_if(request.headers, [&](auto const& header) { return bridge::find_header({ header }, name).has_value(); });
        request.headers.emplace_back(name, replacement.value_or(std::move(usual)));
    };
    set("Content-Type", options.content_type, std::move(content_type));
    set("Kesto-Callback", options.callback, std::to_string(callback));
    set("Kesto-Error", options.error, std::to_string(error));
    set("Kesto-Invoke-Key", options.invoke_key, application().invoke_key());
    set("Origin", options.origin, page_origin(webview_label));
    request.body = std::move(body);
    request.document = options.document;
    return request;
}

bool answered_or_dropped(webview::ScriptedEngine::PendingResponse& pending)
{
    // This reads under the same mutex that send_request holds while it copies the response.
    std::lock_guard lock(pending.mutex);
    return pending.response.has_value() || pending.dropped;
}

InvokeResult ApplicationHarness::send_request(std::string const& webview_label, webview::ResourceRequest request, std::chrono::milliseconds timeout)
{
    InvokeResult result;
    auto* page = this->page(webview_label);
    // With no page, the result is neither answered nor dropped.
    if (!page)
        return result;
    auto pending = page->send_request(std::move(request));
    // After a timeout the response is still empty, so the result below stays unanswered, keeping
    // whatever dropped flag was set.
    pump_until([&] { return answered_or_dropped(*pending); }, timeout, waiting());

    std::lock_guard lock(pending->mutex);
    result.dropped = pending->dropped;
    if (!pending->response)
        return result;
    auto& response = *pending->response;
    result.answered = true;
    result.status = response.status;
    result.headers = response.headers;
    result.body = response.body;
    result.kesto_response = result.header("Kesto-Response");
    // The body is parsed as JSON with exceptions turned off, so a malformed body does not throw.
    if (auto type = result.header("Content-Type"); type && type->starts_with("application/json"))
        result.json = Json::parse(result.body.begin(), result.body.end(), nullptr, false);
    return result;
}

}
