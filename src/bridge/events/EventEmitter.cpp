#include "bridge/events/EventEmitter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "bridge/EvaluatedScripts.h"

namespace kesto::bridge {

struct EventEmitter::Delivery {
    struct Script {
        std::string webview_label;
        webview::DocumentId document;
        std::string text;
    };
    // The deliver script of each receiving document, in visiting order.
    std::vector<Script> scripts;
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
    for (auto const& [webview_label, listeners] : m_listeners.listeners_for(event)) {
        // Each document hears its own listeners only, in the order they were stored.
        std::vector<std::pair<webview::DocumentId, std::vector<uint32_t>>> documents;
        for (auto const& listener : listeners) {
            auto it = std::ranges::find(documents, listener.document, &std::pair<webview::DocumentId, std::vector<uint32_t>>::first);
            if (it == documents.end())
                it = documents.insert(documents.end(), { listener.document, {} });
            if (hears(listener.target))
                it->second.push_back(listener.event_id);
        }
        // A document with listeners of the name is visited even when none of them hears
        // this target; the page then finds no id to call.
        for (auto& [document, ids] : documents)
            delivery->scripts.push_back({ webview_label, std::move(document), deliver_event_script(event, payload_json, ids) });
    }
    continue_delivery(std::move(delivery));
}

void EventEmitter::continue_delivery(std::shared_ptr<Delivery> delivery)
{
    while (delivery->next < delivery->scripts.size()) {
        auto const& entry = delivery->scripts[delivery->next++];
        // A web view that went away during the emit took its registrations with it: it is
        // no receiver any more, and its absence does not stop the others.
        if (!m_shell.webview(entry.webview_label))
            continue;
        // A document that is gone (its frame navigated or was removed) takes its listeners
        // with it: what follows in that frame never hears them.
        if (!m_shell.is_document_current(entry.webview_label, entry.document)) {
            m_listeners.remove_document(entry.webview_label, entry.document);
            continue;
        }
        m_shell.evaluate_script(entry.webview_label, entry.text, [this, delivery, label = entry.webview_label, document = entry.document](Result<std::string> result) mutable {
            if (!result && m_shell.webview(label)) {
                if (!m_shell.is_document_current(label, document)) {
                    m_listeners.remove_document(label, document);
                } else {
                    delivery->finish(std::unexpected(std::move(result.error())));
                    return;
                }
            }
            continue_delivery(std::move(delivery));
        },
            entry.document, webview::ScriptValue::Discarded);
        return;
    }
    delivery->finish({});
}

}
