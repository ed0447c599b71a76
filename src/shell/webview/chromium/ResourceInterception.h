#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/Json.h"
#include "shell/webview/Engine.h"

namespace kesto::webview::chromium {

class DevToolsConnection;

// Reads the body of a paused fetch where the event is read, off the main thread: the raw
// post-data entries (binary bodies arrive byte for byte) are decoded into the event's
// request as bytes, and the text forms are dropped. A body above MAX_REQUEST_BODY is not
// decoded at all; only its size stays. Other events are left as they are.
void read_paused_request_body(Json& event);

// The request of a paused fetch (the "request" member of the pause event, its body read
// by read_paused_request_body), which gives up its body.
ResourceRequest to_resource_request(Json& request);

// The parameters that fulfil a paused request with the response.
Json to_fulfil_parameters(std::string const& request_id, ResourceResponse const& response);

// Answers one paused request, from any thread, once. Answering after the browser or the
// page has gone does nothing; destroying it unanswered fails the request, and so does an
// answer the browser refuses (an invalid status or header), so the page never waits forever.
class PausedRequestResponder final : public ResourceResponder {
public:
    PausedRequestResponder(std::weak_ptr<DevToolsConnection> connection, std::string session_id, std::string request_id);
    ~PausedRequestResponder() override;

    // ^ResourceResponder
    void respond(ResourceResponse response) override;

private:
    std::weak_ptr<DevToolsConnection> m_connection;
    std::string m_session_id;
    std::string m_request_id;
    std::atomic<bool> m_answered { false };
};

void fail_paused_request(DevToolsConnection& connection, std::string const& session_id, std::string const& request_id);

}
