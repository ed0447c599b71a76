#pragma once

#include <memory>
#include <string>

#include "acl/AccessAuthority.h"
#include "acl/OriginClassifier.h"
#include "bridge/BridgeCall.h"
#include "bridge/Channel.h"
#include "bridge/CommandSet.h"
#include "bridge/InvokeKey.h"
#include "bridge/RequestParser.h"
#include "bridge/WebviewHost.h"
#include "shell/webview/Engine.h"

namespace kesto::bridge {

// The custom scheme whose requests carry calls.
inline constexpr std::string_view IPC_SCHEME = "ipc";

// What a handler that drops its invocation without answering leaves the page with.
inline constexpr std::string_view DROPPED_ANSWER = "runtime error: failed to receive message from webview";

// Carries calls from pages to the command sets and their answers back: requests on the
// "ipc" custom scheme are answered with a response, calls posted on the message channel
// are answered by evaluating a script in the sending document. Both paths check the
// invoke key, classify the origin, ask the access authority and route the call.
class Transport {
public:
    struct Dependencies {
        std::string invoke_key;
        acl::AccessAuthority const& authority;
        acl::OriginClassifier const& origins;
        CommandRegistry const& commands;
        WebviewHost& host;
        ChannelHub& channels;
        // Where a large call is read, so that reading it never holds up the main thread:
        // `elsewhere` runs a task on another thread, `back` posts one to the main thread
        // (false once the loop has ended). Without them every call is read where it
        // arrives.
        std::function<void(std::move_only_function<void()>)> elsewhere {};
        std::function<bool(std::move_only_function<void()>)> back {};
    };

    // Calls up to this size are read on the main thread: reading them takes less than a
    // hop to another thread and back.
    static constexpr size_t READ_IN_PLACE_SIZE = 64 * 1024;
    // Messages larger than that wait to be read elsewhere up to this many bytes in all;
    // one beyond is refused with a console error, so that a flood of them cannot hold
    // memory without end.
    static constexpr size_t MAX_WAITING_MESSAGE_BYTES = 4 * MAX_CALL_SIZE;
    static std::string waiting_limit_error(size_t size, size_t waiting);

    explicit Transport(Dependencies dependencies);

    // Main thread. The responder may be answered later, from the thread a command answers
    // on; a call with the wrong invoke key is never answered.
    void handle_scheme_request(std::string const& webview_label, webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder);

    // Main thread. A call posted by a document of the web view, from source_url; its answer
    // (or the console error of a message that does not parse) is evaluated in sender.
    void handle_web_message(std::string const& webview_label, std::string const& message, std::string const& source_url, webview::DocumentId const& sender);

private:
    using Reply = std::move_only_function<void(Answer)>;

    // Runs the reading on another thread when the call is large, then the rest on the main
    // thread (unless the transport is gone by then).
    void read_then(size_t size, std::move_only_function<std::move_only_function<void(Transport&)>()> read);
    void answer_scheme_request(std::string const& webview_label, Result<BridgeCall> call, std::unique_ptr<webview::ResourceResponder> responder);
    void answer_web_message(std::string const& webview_label, Result<ChannelMessage> parsed, webview::DocumentId const& sender);
    void dispatch(BridgeCall call, std::string const& webview_label, std::string const& window_label, Reply reply);
    Reply evaluated_reply(std::string const& webview_label, BridgeCall const& call, bool channel_allowed);
    // One line on the standard error stream, unless a flood of them has used up the minute's.
    void report_wrong_key(std::string line);

    std::string m_invoke_key;
    acl::AccessAuthority const& m_authority;
    acl::OriginClassifier const& m_origins;
    CommandRegistry const& m_commands;
    WebviewHost& m_host;
    ChannelHub& m_channels;
    std::function<void(std::move_only_function<void()>)> m_elsewhere;
    std::function<bool(std::move_only_function<void()>)> m_back;
    WrongKeyReports m_wrong_keys;
    // Main thread: the bytes of the large messages being read elsewhere.
    size_t m_waiting_bytes { 0 };
    // Tasks on other threads hold it weakly: the transport is gone once it is.
    std::shared_ptr<Transport*> m_alive;
};

// The responses of the custom scheme, each with the headers every response carries.
webview::ResourceResponse answer_response(Answer answer);
webview::ResourceResponse request_failure_response(uint16_t status, std::string_view message);
webview::ResourceResponse preflight_response();

}
