#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "base/Result.h"
#include "bridge/ListenerRegistry.h"
#include "bridge/ListenerTarget.h"
#include "shell/Shell.h"

namespace kesto::bridge {

// Delivers events to page listeners: for each document with listeners of the event, one
// evaluation of the deliver script in that document, carrying the ids of its listeners that
// hear it, in the order they were stored. Documents are visited one after another, each
// once the previous evaluation has completed, so that a failure stops the emit; a document
// that is gone is passed over and its listeners dropped. Main thread.
class EventEmitter {
public:
    // Called once the emit has ended: every web view reached, or the first failure.
    using Done = std::move_only_function<void(Result<void>)>;

    EventEmitter(shell::Shell& shell, ListenerRegistry& listeners)
        : m_shell(shell)
        , m_listeners(listeners)
    {
    }

    // To every listener of the event, whatever its target.
    void emit(std::string_view event, Json const& payload, Done done = {});
    // To the listeners that hear the target (see ListenerTarget::hears).
    void emit_to(ListenerTarget const& target, std::string_view event, Json const& payload, Done done = {});
    // An event the shell raised for a window (a file drop on its web view included).
    void emit_window_event(std::string const& window_label, std::string_view event, Json const& payload);

private:
    struct Delivery;
    using Hears = std::function<bool(ListenerTarget const&)>;

    void deliver(std::string_view event, Json const& payload, Hears const& hears, Done done);
    void continue_delivery(std::shared_ptr<Delivery> delivery);

    shell::Shell& m_shell;
    ListenerRegistry& m_listeners;
};

}
