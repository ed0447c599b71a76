/*
 * Turns channel arguments into open channels and carries each message to the document that opened
 * the channel. A Channel is a shared handle to one State: sends number their messages from its
 * atomic counter, and the State's destructor, run when the last copy drops, sends the end message.
 * Every send goes through the hub's deliver, which evaluates small bodies inline and keeps larger
 * ones in the data store until the page fetches them. State and queued cleanups hold the hub only
 * weakly, so they do nothing once it is gone.
 */
#include "bridge/Channel.h"

#include "bridge/RequestParser.h"

namespace kesto::bridge {

struct Channel::State {
    std::weak_ptr<ChannelHub> hub;
    std::string webview_label;
    webview::DocumentId document;
    uint32_t callback_id { 0 };
    std::atomic<uint32_t> counter { 0 };

    // After three sends the indexes used were 0, 1 and 2, so the end message carries 3.
    ~State()
    {
        // The end message takes the next index without using it up.
        if (auto alive = hub.lock())
            alive->evaluate(webview_label, channel_end_script(callback_id, counter.load()), document);
    }
};

Result<ChannelId> ChannelId::from_json(Json const& value)
{
    if (value.is_string()) {
        std::string_view const text = value.get_ref<std::string const&>();
        if (text.starts_with(CHANNEL_PREFIX)) {
            // "__CHANNEL__:7" gives callback id 7; a missing prefix, or a suffix that is not a
            // decimal u32, falls through to the failure.
            if (auto id = parse_u32_decimal(text.substr(CHANNEL_PREFIX.size())))
                return ChannelId { *id };
        }
    }
    std::string const shown = value.is_string() ? value.get<std::string>() : to_json_text(value);
    return failure("invalid channel value `" + shown + "`, expected a string in the `" + std::string(CHANNEL_PREFIX) + "ID` format");
}

uint32_t Channel::id() const
{
    return m_state->callback_id;
}

std::string const& Channel::webview_label() const
{
    return m_state->webview_label;
}

void Channel::send(ChannelBody body) const
{
    auto hub = m_state->hub.lock();
    if (!hub)
        return;
    // fetch_add gives each concurrent sender its own index.
    uint32_t const index = m_state->counter.fetch_add(1);
    hub->deliver(m_state->webview_label, m_state->document, { m_state->callback_id, index }, std::move(body));
}

std::shared_ptr<ChannelHub> ChannelHub::create(WebviewHost& host)
{
    return std::shared_ptr<ChannelHub>(new ChannelHub(host));
}

Channel ChannelHub::open(std::string webview_label, ChannelId id, webview::DocumentId document)
{
    auto state = std::make_shared<Channel::State>();
    state->hub = weak_from_this();
    state->webview_label = std::move(webview_label);
    state->document = std::move(document);
    state->callback_id = id.callback_id;
    return Channel(std::move(state));
}

void ChannelHub::send_to_callback(std::string const& webview_label, webview::DocumentId const& document, uint32_t callback_id, ChannelBody body)
{
    deliver(webview_label, document, { callback_id, std::nullopt }, std::move(body));
}

void ChannelHub::deliver(std::string const& webview_label, webview::DocumentId const& document, ChannelDestination const& destination, ChannelBody body)
{
    std::optional<uint32_t> stored;
    auto script = channel_script(destination, std::move(body), [&](ChannelBody kept) {
        stored = m_data_store.store(webview_label, document, std::move(kept));
        return *stored;
    });
    // No store call means the body was inlined, so there is nothing to clean up.
    if (!stored) {
        evaluate(webview_label, std::move(script), document);
        return;
    }
    // A body kept for a document that never learns of it (gone before the script reached
    // it) would be kept until its web view goes.
    m_host.evaluate_later_or(webview_label, document, std::move(script),
        [hub = weak_from_this(), webview_label, data_id = *stored] {
            if (auto alive = hub.lock())
                alive->m_data_store.remove(webview_label, data_id);
        });
}

}
