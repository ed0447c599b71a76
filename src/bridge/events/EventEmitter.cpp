#include "bridge/events/EventEmitter.h"

#include <utility>
#include <vector>

#include "bridge/EvaluatedScripts.h"

namespace kesto::bridge {

struct EventEmitter::Delivery {
    // The deliver script of each receiving web view, in visiting order.
    std::vector<std::pair<std::string, std::string>> scripts;
    size_t next { 0 };
    Done done;

    void finish(Result<void> result)
    {
        if (done)
            std::exchange(done, {})(std::move(result));
    }
};

void EventEmitter::emit(std::string_view event, Json const& payload, Done done)
{
    deliver(event, payload, [](ListenerTarget const&) { return true; }, std::move(done));
}

void EventEmitter::emit_to(ListenerTarget const& target, std::string_view event, Json const& payload, Done done)
{
    deliver(event, payload, [&](ListenerTarget const& listener) { return listener.hears(target); }, std::move(done));
}

void EventEmitter::emit_window_event(std::string const& window_label, std::string_view event, Json const& payload)
{
    deliver(event, payload, [&](ListenerTarget const& listener) { return listener.hears_window_event(window_label); }, {});
}

void EventEmitter::deliver(std::string_view event, Json const& payload, Hears const& hears, Done done)
{
    auto delivery = std::make_shared<Delivery>();
    delivery->done = std::move(done);
    std::string const payload_json = to_json_text(payload);
    std::vector<uint32_t> ids;
    for (auto const& [webview_label, listeners] : m_listeners.listeners_for(event)) {
        ids.clear();
        for (auto const& listener : listeners) {
            if (hears(listener.target))
                ids.push_back(listener.event_id);
        }
        // A web view with listeners of the name is visited even when none of them hears
        // this target; the page then finds no id to call.
        delivery->scripts.emplace_back(webview_label, deliver_event_script(event, payload_json, ids));
    }
    continue_delivery(std::move(delivery));
}

void EventEmitter::continue_delivery(std::shared_ptr<Delivery> delivery)
{
    while (delivery->next < delivery->scripts.size()) {
        auto const& entry = delivery->scripts[delivery->next++];
        std::string const& webview_label = entry.first;
        // A web view that went away during the emit took its registrations with it: it is
        // no receiver any more, and its absence does not stop the others.
        if (!m_shell.webview(webview_label))
            continue;
        m_shell.evaluate_script(webview_label, entry.second, [this, delivery, label = webview_label](Result<std::string> result) mutable {
            if (!result && m_shell.webview(label)) {
                delivery->finish(std::unexpected(std::move(result.error())));
                return;
            }
            continue_delivery(std::move(delivery));
        },
            webview::DocumentId::top_level(), webview::ScriptValue::Discarded);
        return;
    }
    delivery->finish({});
}

}
