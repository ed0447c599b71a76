#include "shell/webview/chromium/ResourceInterception.h"

#include "shell/webview/chromium/Base64.h"
#include "shell/webview/chromium/DevToolsConnection.h"

namespace kesto::webview::chromium {

static std::string string_member(Json const& object, char const* name)
{
    auto const found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string {};
}

ResourceRequest to_resource_request(Json const& request)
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
    // "postData" is the body read as UTF-8, which mangles binary bodies; the entries carry
    // the raw bytes in base64.
    if (auto entries = request.find("postDataEntries"); entries != request.end() && entries->is_array()) {
        for (auto const& entry : *entries) {
            auto bytes = base64_decode(string_member(entry, "bytes"));
            if (bytes)
                result.body.insert(result.body.end(), bytes->begin(), bytes->end());
        }
    } else if (auto text = request.find("postData"); text != request.end() && text->is_string()) {
        auto const& body = text->get_ref<std::string const&>();
        result.body.assign(body.begin(), body.end());
    }
    return result;
}

Json to_fulfil_parameters(std::string const& request_id, ResourceResponse const& response)
{
    Json headers = Json::array();
    for (auto const& [name, value] : response.headers)
        headers.push_back(Json { { "name", name }, { "value", value } });
    Json parameters {
        { "requestId", request_id },
        { "responseCode", response.status },
        { "responseHeaders", std::move(headers) },
        { "body", base64_encode(response.body) },
    };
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
    if (m_answered.exchange(true))
        return;
    if (auto connection = m_connection.lock())
        fail_paused_request(*connection, m_session_id, m_request_id);
}

void PausedRequestResponder::respond(ResourceResponse response)
{
    if (m_answered.exchange(true))
        return;
    auto connection = m_connection.lock();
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
