/*
 * Turns the browser's request-pause events into the engine's request type and answers them.
 * read_paused_request_body runs first, where the event is read, and rewrites the event's request
 * so that its body sits under one binary member or, when it is too large, only its size remains.
 * to_resource_request later moves those members out into a ResourceRequest. A
 * PausedRequestResponder answers with Fetch.fulfillRequest built by to_fulfil_parameters, and
 * falls back to Fetch.failRequest when it is destroyed unanswered or the fulfilment is refused.
 */
#include "shell/webview/chromium/ResourceInterception.h"

#include "shell/webview/chromium/DevToolsConnection.h"
#include "shell/webview/chromium/ProtocolMessage.h"

namespace kesto::webview::chromium {

// Where the body goes in the request once read: bytes, or the size of a withheld one.
static constexpr char const* BODY = "body";
// Set in place of a body when the decoded size exceeds MAX_REQUEST_BODY, so the receiver can tell
// a withheld body from an empty one.
static constexpr char const* WITHHELD_BODY_SIZE = "withheldBodySize";

void read_paused_request_body(Json& event)
{
    auto const method = event.find("method");
    auto params = event.find("params");
    // Returns early and leaves the event untouched unless it is a Fetch.requestPaused with object
    // params.
    if (method == event.end() || *method != "Fetch.requestPaused" || params == event.end() || !params->is_object())
        return;
    auto request = params->find("request");
    if (request == params->end() || !request->is_object())
        return;
    std::vector<uint8_t> body;
    // The entries win over the text form: when an entries array is present, postData is never
    // read, and both are erased below either way.
    if (auto entries = request->find("postDataEntries"); entries != request->end() && entries->is_array()) {
        auto const bytes_of = [](Json const& entry) -> std::vector<uint8_t> const* {
            auto const bytes = entry.find("bytes");
            return bytes != entry.end() && bytes->is_binary() ? &bytes->get_binary() : nullptr;
        };
        // The first pass only sums sizes, so an oversized body is never copied; an entry without a
        // binary bytes member adds nothing, e.g. entries of 3 and 5 bytes plus one without bytes
        // give 8.
        size_t size = 0;
        for (auto const& entry : *entries) {
            if (auto const* bytes = bytes_of(entry))
                size += bytes->size();
        }
        if (size > MAX_REQUEST_BODY) {
            (*request)[WITHHELD_BODY_SIZE] = size;
        } else if (entries->size() == 1 && bytes_of(entries->front())) {
            // A single entry is moved out of the event rather than copied; the emptied member is
            // discarded when postDataEntries is erased below.
            body = std::move(static_cast<std::vector<uint8_t>&>(entries->front()["bytes"].get_binary()));
        } else {
            body.reserve(size);
            for (auto const& entry : *entries) {
                if (auto const* bytes = bytes_of(entry))
                    body.insert(body.end(), bytes->begin(), bytes->end());
            }
        }
    } else if (auto text = request->find("postData"); text != request->end() && text->is_string()) {
        // Only the text form is present here: its characters are taken as the body bytes, with the
        // limit measured on the string's size.
        auto const& characters = text->get_ref<std::string const&>();
        if (characters.size() > MAX_REQUEST_BODY)
            (*request)[WITHHELD_BODY_SIZE] = characters.size();
        else
            body.assign(characters.begin(), characters.end());
    }
    // Both source forms are dropped in every case, the withheld one included, so later code sees
    // only body or withheldBodySize.
    request->erase("postDataEntries");
    request->erase("postData");
    // An empty body adds no member, and to_resource_request then leaves the request's body empty.
    if (!body.empty())
        (*request)[BODY] = Json::binary(std::move(body));
}

ResourceRequest to_resource_request(Json& request)
{
    ResourceRequest result;
    result.method = string_member(request, "method");
    result.url = string_member(request, "url");
    if (auto headers = request.find("headers"); headers != request.end() && headers->is_object()) {
        for (auto const& [name, value] : headers->items()) {
            if (value.is_string())
                result.headers.emplace_back(name, value.get<std::string>());
        }
    }
    if (auto body = request.find(BODY); body != request.end() && body->is_binary())
        result.body = std::move(static_cast<std::vector<uint8_t>&>(body->get_binary()));
    // Only an unsigned number is taken, which is what read_paused_request_body stores from a
    // size_t.
    if (auto size = request.find(WITHHELD_BODY_SIZE); size != request.end() && size->is_number_unsigned())
        result.withheld_body_size = size->get<size_t>();
    return result;
}

Json to_fulfil_parameters(std::string const& request_id, ResourceResponse const& response)
{
    // Headers go out as a list of name and value pairs, in response order and with duplicates
    // kept.
    Json headers = Json::array();
    for (auto const& [name, value] : response.headers)
        headers.push_back(Json { { "name", name }, { "value", value } });
    Json parameters {
        { "requestId", request_id },
        { "responseCode", response.status },
        { "responseHeaders", std::move(headers) },
        { "body", Json::binary(response.body) },
    };
    // An empty reason leaves responsePhrase out instead of sending an empty string.
    if (!response.reason.empty())
        parameters["responsePhrase"] = response.reason;
    return parameters;
}

void fail_paused_request(DevToolsConnection& connection, std::string const& session_id, std::string const& request_id)
{
    connection.send("Fetch.failRequest", Json { { "requestId", request_id }, { "errorReason", "Failed" } }, session_id);
}

PausedRequestResponder::PausedRequestResponder(std::weak_ptr<DevToolsConnection> connection, std::string session_id, std::string request_id)
    : m_connection(std::move(connection))
    , m_session_id(std::move(session_id))
    , m_request_id(std::move(request_id))
{
}

PausedRequestResponder::~PausedRequestResponder()
{
    // exchange sets the flag and returns its earlier value, so when respond already ran nothing
    // more is sent from here.
    if (m_answered.exchange(true))
        return;
    if (auto connection = m_connection.lock())
        fail_paused_request(*connection, m_session_id, m_request_id);
}

void PausedRequestResponder::respond(ResourceResponse response)
{
    // Shares the flag with the destructor: only the first of respond and destruction does
    // anything, even across threads.
    if (m_answered.exchange(true))
        return;
    auto connection = m_connection.lock();
    // With the connection gone nothing is sent; the flag is already set, so the destructor will
    // not try either.
    if (!connection)
        return;
    connection->send("Fetch.fulfillRequest", to_fulfil_parameters(m_request_id, response), m_session_id,
        [weak = m_connection, session_id = m_session_id, request_id = m_request_id](Result<Json> reply) {
            if (reply)
                return;
            if (auto refused_by = weak.lock())
                fail_paused_request(*refused_by, session_id, request_id);
        });
}

}
