#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Json.h"
#include "base/Result.h"
#include "bridge/ChannelDataStore.h"
#include "bridge/CommandSet.h"
#include "bridge/EvaluatedScripts.h"
#include "bridge/WebviewHost.h"

namespace kesto::bridge {

inline constexpr std::string_view CHANNEL_PREFIX = "__CHANNEL__:";

// A channel as a command argument: the JSON string "__CHANNEL__:" followed by the page
// callback id. Read it with Arguments::required<ChannelId>, then open it on the
// invocation's web view through the ChannelHub.
struct ChannelId {
    uint32_t callback_id { 0 };

    static Result<ChannelId> from_json(Json const& value);
    friend bool operator==(ChannelId const&, ChannelId const&) = default;
};

class ChannelHub;

// A one-way stream of messages from a native command to a page function. Copies share
// one stream; when the last copy is dropped the page hears the end message. Any thread.
class Channel {
public:
    uint32_t id() const;
    std::string const& webview_label() const;

    // Sends one message, numbered by the channel's counter. Small bodies are evaluated
    // inline; larger ones wait in the data store until the page fetches them. Nothing
    // happens once the application is gone.
    void send(ChannelBody body) const;
    void send_json(Json const& value) const { send(ChannelBody(to_json_text(value))); }
    void send_bytes(Bytes bytes) const { send(ChannelBody(std::move(bytes))); }

private:
    friend class ChannelHub;
    struct State;
    explicit Channel(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<State> m_state;
};

// Opens channels and carries their messages to the pages. Owned by the application as a
// shared object; channels refer to it weakly, so one that outlives the application falls
// silent instead of reaching into freed state.
class ChannelHub : public std::enable_shared_from_this<ChannelHub> {
public:
    // The host must outlive every use of the hub (the application owns both).
    static std::shared_ptr<ChannelHub> create(WebviewHost& host);

    // Messages go to the document named: the one whose call opened the channel.
    Channel open(std::string webview_label, ChannelId id, webview::DocumentId document = webview::DocumentId::top_level());

    // Sends a body to a plain page callback of one document, by the channel size rules: the
    // value alone, no index. Used to answer calls on the message channel.
    void send_to_callback(std::string const& webview_label, webview::DocumentId const& document, uint32_t callback_id, ChannelBody body);

    // Any thread: evaluates a script in a document of the web view, in the order asked.
    void evaluate(std::string webview_label, std::string script, webview::DocumentId document = webview::DocumentId::top_level())
    {
        m_host.evaluate_later(std::move(webview_label), std::move(document), std::move(script));
    }

    ChannelDataStore& data_store() { return m_data_store; }

private:
    friend class Channel;
    explicit ChannelHub(WebviewHost& host)
        : m_host(host)
    {
    }

    // Evaluates the body's script in the document: the body inline, or kept in the data
    // store for the document to fetch.
    void deliver(std::string const& webview_label, webview::DocumentId const& document, ChannelDestination const& destination, ChannelBody body);

    WebviewHost& m_host;
    ChannelDataStore m_data_store;
};

}
