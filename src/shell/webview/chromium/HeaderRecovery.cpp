/*
 * Sorts the browser's events on the I/O thread: network reports of POSTs leave behind their header
 * values that are not ASCII, turned back into bytes and keyed by session and request id. A pause
 * that finds its record gets those bytes put back and goes on at once. Otherwise it is held, and a
 * question sent on its session releases it when answered. The end of a request drops its record
 * and releases its held pause. Both maps are used without a lock, so every call must come from the
 * one I/O thread.
 */
#include "shell/webview/chromium/HeaderRecovery.h"

#include <algorithm>

#include "base/Ascii.h"
#include "base/Utf.h"
#include "shell/webview/chromium/DevToolsConnection.h"
#include "shell/webview/chromium/ProtocolMessage.h"

namespace kesto::webview::chromium {

// Requests that never end (a page may leave many) cannot make the table grow without end;
// past this it is emptied, and the pauses of those requests wait for the question instead.
static constexpr size_t MAX_REPORTED_REQUESTS = 4096;
// Answered by the page's process after everything it reported before.
static constexpr char const* QUESTION = "Runtime.getHeapUsage";

// Values made only of bytes below 0x80 read the same in the pause and the report, so they need no
// repair.
static bool is_ascii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

static Json const* request_of(Json const& params)
{
    auto const request = params.find("request");
    return request != params.end() && request->is_object() ? &*request : nullptr;
}

// Writes each value over the pause's own header, making params, request and headers as needed.
static void put_back(Json& pause, HeaderList const& values)
{
    Json& request = pause["params"]["request"];
    Json& headers = request["headers"];
    if (!headers.is_object())
        headers = Json::object();
    for (auto const& [name, bytes] : values) {
        // The pause event may spell the name in another case.
        std::string key = name;
        for (auto const& header : headers.items()) {
            if (equals_ignoring_ascii_case(header.key(), name)) {
                key = header.key();
                break;
            }
        }
        headers[key] = bytes;
    }
}

// Each code point must fit one byte: "é" (U+00E9, UTF-8 C3 A9) gives the single byte E9. "€"
// (U+20AC) gives none, and that header is left as the pause has it.
std::optional<std::string> latin1_bytes(std::string_view reported)
{
    std::string bytes;
    for (char32_t code_point : utf8_to_code_points(reported)) {
        if (code_point > 0xFF)
            return std::nullopt;
        bytes.push_back(static_cast<char>(code_point));
    }
    return bytes;
}

Json const& HeaderRecovery::network_parameters()
{
    static Json const parameters {
        { "maxTotalBufferSize", 0 },
        { "maxResourceBufferSize", 0 },
        { "maxPostDataSize", 0 },
    };
    return parameters;
}

bool HeaderRecovery::wants_event(std::string_view method)
{
    // Every event outside Network passes, pauses included; of the reports, only the three that
    // handle uses are read.
    return !method.starts_with("Network.") || method == "Network.requestWillBeSent" || method == "Network.loadingFinished" || method == "Network.loadingFailed";
}

HeaderRecovery::HeaderRecovery(PassOn pass_on)
    : m_pass_on(std::move(pass_on))
{
}

void HeaderRecovery::handle(DevToolsConnection& connection, Json event)
{
    std::string const method = string_member(event, "method");
    bool const is_report = method.starts_with("Network.");
    bool const is_pause = method == "Fetch.requestPaused";
    auto const params = event.find("params");
    // Reports without usable params are dropped; other events, and pauses without params, go on
    // unchanged.
    if ((!is_report && !is_pause) || params == event.end() || !params->is_object()) {
        if (!is_report)
            m_pass_on(std::move(event));
        return;
    }
    // Request ids are the page process's, so the session is part of the key.
    std::string const session = string_member(event, "sessionId") + '\n';
    if (is_pause) {
        auto const* request = request_of(*params);
        std::string const network_id = string_member(*params, "networkId");
        // A pause without a request or network id, or of any method but POST, is never held.
        if (!request || network_id.empty() || string_member(*request, "method") != "POST")
            m_pass_on(std::move(event));
        else
            did_pause(connection, session + network_id, std::move(event));
        return;
    }
    // The report's requestId is the pause's networkId, so both build the same key.
    std::string const key = session + string_member(*params, "requestId");
    if (method == "Network.requestWillBeSent") {
        did_report(key, *params);
    } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
        // No report will come now, so a held pause goes on as it paused.
        m_reported.erase(key);
        let_go(key);
    }
}

void HeaderRecovery::did_report(std::string const& key, Json const& params)
{
    auto const* request = request_of(params);
    if (!request || string_member(*request, "method") != "POST")
        return;
    HeaderList values;
    if (auto headers = request->find("headers"); headers != request->end() && headers->is_object()) {
        for (auto const& [name, value] : headers->items()) {
            // Skipped values leave the list empty for an all-ASCII POST. The entry is still kept,
            // so its pause goes on without waiting.
            if (!value.is_string() || is_ascii(value.get_ref<std::string const&>()))
                continue;
            if (auto bytes = latin1_bytes(value.get_ref<std::string const&>()))
                values.emplace_back(name, std::move(*bytes));
        }
    }
    // The pause came first: it is repaired and released now, and no record is kept.
    if (auto held = m_held.find(key); held != m_held.end()) {
        Json pause = std::move(held->second);
        m_held.erase(held);
        put_back(pause, values);
        m_pass_on(std::move(pause));
        return;
    }
    if (m_reported.size() >= MAX_REPORTED_REQUESTS)
        m_reported.clear();
    m_reported[key] = std::move(values);
}

void HeaderRecovery::did_pause(DevToolsConnection& connection, std::string const& key, Json event)
{
    // A record serves one pause and is then erased.
    if (auto reported = m_reported.find(key); reported != m_reported.end()) {
        put_back(event, reported->second);
        m_reported.erase(reported);
        m_pass_on(std::move(event));
        return;
    }
    // Read before the event is moved into the map.
    std::string const session = string_member(event, "sessionId");
    m_held[key] = std::move(event);
    // Held first: a connection that has ended answers at once.
    connection.send(QUESTION, Json::object(), session, [weak = weak_from_this(), key](Result<Json>) {
        if (auto recovery = weak.lock())
            recovery->let_go(key);
    });
}

void HeaderRecovery::let_go(std::string const& key)
{
    auto held = m_held.find(key);
    // A report or the request's end may have released it already, which makes a late answer
    // harmless.
    if (held == m_held.end())
        return;
    Json pause = std::move(held->second);
    m_held.erase(held);
    m_pass_on(std::move(pause));
}

}
