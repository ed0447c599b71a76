/*
 * Carries out the event commands of pages. Each handler reads its arguments in a fixed order and
 * answers with the message of the first one that fails. listen runs a registration script in the
 * calling document and records the listener natively only after that script has run and the web
 * view still exists, answering with the new id. unlisten drops only the native record. emit and
 * emit_to hand the payload to the EventEmitter and answer null once delivery ends, or with the
 * runtime error of the failed evaluation.
 */
#include "bridge/events/EventCommands.h"

#include "base/RuntimeError.h"
#include "base/Unicode.h"
#include "bridge/Arguments.h"
#include "bridge/EvaluatedScripts.h"

namespace kesto::bridge {

namespace {

Result<std::string> event_name(Arguments const& args)
{
    auto name = args.required<std::string>("event");
    if (!name)
        return name;
    // Checked after the type, so a non-string event reports the type error; a bad name is charged
    // to the `event` argument.
    if (!is_valid_event_name(*name))
        return std::unexpected(args.error("event", INVALID_EVENT_NAME));
    return name;
}

// A page evaluation belongs to the native window layer, whose errors carry the prefix.
Answer evaluation_failure(Error const& error)
{
    return Answer::failure(runtime_error_text(error.message));
}

// Answers once an emit has ended.
EventEmitter::Done respond_when_emitted(Invocation& invocation)
{
    // The respond callback moves into the returned function, leaving the invocation's empty; the
    // emitter calls it once, when the emit ends.
    return [respond = std::move(invocation.respond)](Result<void> emitted) mutable {
        respond(emitted ? Answer::json(nullptr) : evaluation_failure(emitted.error()));
    };
}

void listen(shell::Shell& shell, ListenerRegistry& listeners, Invocation invocation)
{
    Arguments const args(invocation.command, invocation.body);
    auto event = event_name(args);
    if (!event)
        return invocation.respond(Answer::failure(event.error().message));
    auto target = args.required<ListenerTarget>("target");
    if (!target)
        return invocation.respond(Answer::failure(target.error().message));
    auto handler = args.required<uint32_t>("handler");
    if (!handler)
        return invocation.respond(Answer::failure(handler.error().message));

    // The id is taken before the evaluation: when the script fails or the web view is gone, it is
    // used up without a record.
    uint32_t const event_id = listeners.next_event_id();
    // The target travels to the page as JSON text, alongside the page's handler number.
    auto const script = register_listener_script(*event, event_id, to_json_text(target->to_json()), *handler);
    // The native record follows the page's: only a listener the calling document now knows
    // is delivered to, and only there.
    shell.evaluate_script(invocation.webview_label, script,
        [&shell, &listeners, webview_label = invocation.webview_label, event = std::move(*event),
            listener = ListenerRegistry::Listener { event_id, std::move(*target), invocation.document },
            respond = std::move(invocation.respond)](Result<std::string> evaluated) mutable {
            if (!evaluated)
                return respond(evaluation_failure(evaluated.error()));
            // A web view closed meanwhile has had its registrations dropped already.
            if (!shell.webview(webview_label))
                return respond(evaluation_failure(Error { "failed to acquire webview reference" }));
            // Recorded under the calling document, so deliveries reach only that document.
            listeners.add(webview_label, event, listener);
            respond(Answer::json(listener.event_id));
        },
        invocation.document, webview::ScriptValue::Discarded);
}

void unlisten(ListenerRegistry& listeners, Invocation invocation)
{
    Arguments const args(invocation.command, invocation.body);
    auto event = event_name(args);
    if (!event)
        return invocation.respond(Answer::failure(event.error().message));
    auto event_id = args.required<uint32_t>("eventId");
    if (!event_id)
        return invocation.respond(Answer::failure(event_id.error().message));
    // The page drops its callback itself; nothing is evaluated here.
    listeners.remove(invocation.webview_label, *event, *event_id);
    invocation.respond(Answer::json(nullptr));
}

// emit is emit_to with the target Any, which every listener hears.
enum class TakesTarget {
    No,
    Yes,
};

void emit(EventEmitter& events, TakesTarget takes_target, Invocation invocation)
{
    Arguments const args(invocation.command, invocation.body);
    // emit_to reads the target before the event name, so its target error comes first; emit always
    // uses the any target.
    auto target = takes_target == TakesTarget::Yes ? args.required<ListenerTarget>("target") : ListenerTarget::any();
    if (!target)
        return invocation.respond(Answer::failure(target.error().message));
    auto event = event_name(args);
    if (!event)
        return invocation.respond(Answer::failure(event.error().message));
    // An absent payload is sent as null.
    auto payload = args.optional<Json>("payload");
    if (!payload)
        return invocation.respond(Answer::failure(payload.error().message));
    events.emit_to(*target, *event, payload->value_or(nullptr), respond_when_emitted(invocation));
}

}

bool is_valid_event_name(std::string_view name)
{
    return is_alphanumeric_or(name, "-/:_");
}

CommandSet make_event_command_set(shell::Shell& shell, ListenerRegistry& listeners, EventEmitter& events)
{
    // Handlers hold shell, listeners and events by reference: all three must outlive the set.
    CommandSet set("event");
    set.add("listen", [&](Invocation invocation) { listen(shell, listeners, std::move(invocation)); });
    set.add("unlisten", [&](Invocation invocation) { unlisten(listeners, std::move(invocation)); });
    set.add("emit", [&](Invocation invocation) { emit(events, TakesTarget::No, std::move(invocation)); });
    set.add("emit_to", [&](Invocation invocation) { emit(events, TakesTarget::Yes, std::move(invocation)); });
    return set;
}

}
