#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ApplicationHarness.h"

namespace kesto::test {

// What a command answered: success or failure, and the JSON text of the value.
struct Reply {
    bool success { false };
    std::string json;

    friend bool operator==(Reply const&, Reply const&) = default;
    friend std::ostream& operator<<(std::ostream& out, Reply const& reply) { return out << (reply.success ? "ok " : "error ") << reply.json; }
};

inline Reply ok(std::string json) { return { true, std::move(json) }; }
inline Reply error(std::string const& message) { return { false, to_json_text(Json(message)) }; }

// Calls a command as the page of the web view does: through the transport and the
// permission check.
inline Reply call(ApplicationHarness& harness, std::string const& webview_label, std::string const& plugin, std::string const& command, Json const& payload = Json::object())
{
    auto const result = harness.invoke(webview_label, "plugin:" + plugin + "|" + command, payload);
    if (!result.answered)
        return error("no answer");
    if (result.status != 200)
        return error("status " + std::to_string(result.status) + ": " + result.text());
    return { result.ok(), result.text() };
}

// Calls a command's handler directly, as the transport would once a capability granted
// it: for callers and commands the application's own capability refuses, and for calls
// the loop can no longer carry.
inline Reply call_handler(ApplicationHarness& harness, std::string const& webview_label, std::string const& plugin, std::string const& command, Json const& payload = Json::object())
{
    auto const* set = harness.application().command_sets().find(plugin);
    auto const* handler = set ? set->find(command) : nullptr;
    if (!handler)
        return error("no handler for " + plugin + "|" + command);
    auto const* webview = harness.shell().webview(webview_label);

    struct State {
        std::mutex mutex;
        std::optional<bridge::Answer> answer;
    };
    auto state = std::make_shared<State>();
    bridge::Invocation invocation {
        .plugin = plugin,
        .command = command,
        .body = bridge::JsonBody { payload, to_json_text(payload) },
        .headers = {},
        .window_label = webview ? webview->window_label : webview_label,
        .webview_label = webview_label,
        .respond = [state](bridge::Answer answer) {
            std::lock_guard lock(state->mutex);
            state->answer = std::move(answer);
        },
    };
    (*handler)(std::move(invocation));

    auto const answered = [&] {
        std::lock_guard lock(state->mutex);
        return state->answer.has_value();
    };
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answered() && std::chrono::steady_clock::now() < deadline) {
        // After the loop has ended only the workers can still answer.
        if (!harness.loop_ended())
            harness.pump();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::lock_guard lock(state->mutex);
    if (!state->answer)
        return error("no answer");
    return std::visit([](auto const& value) -> Reply {
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, bridge::Answer::JsonSuccess>)
            return ok(value.text);
        else if constexpr (std::is_same_v<Value, bridge::Answer::BytesSuccess>)
            return ok(to_json_text(Json(value.bytes)));
        else
            return { false, to_json_text(value.value) };
    }, state->answer->value());
}

}
