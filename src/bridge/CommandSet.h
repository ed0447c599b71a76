#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/Json.h"
#include "shell/webview/Engine.h"

namespace kesto::bridge {

using Bytes = std::vector<uint8_t>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What a command answers: success with JSON text, success with raw bytes, or failure
// with a JSON value (almost always a message string).
class Answer {
public:
    struct JsonSuccess {
        std::string text;
    };
    struct BytesSuccess {
        Bytes bytes;
    };
    struct Failure {
        Json value;
    };

    static Answer json(Json const& value) { return Answer(JsonSuccess { to_json_text(value) }); }
    static Answer json_text(std::string text) { return Answer(JsonSuccess { std::move(text) }); }
    static Answer bytes(Bytes bytes) { return Answer(BytesSuccess { std::move(bytes) }); }
    static Answer failure(Json value) { return Answer(Failure { std::move(value) }); }
    static Answer failure(std::string message) { return Answer(Failure { Json(std::move(message)) }); }
    static Answer failure(char const* message) { return failure(std::string(message)); }

    bool is_success() const { return !std::holds_alternative<Failure>(m_value); }
    std::variant<JsonSuccess, BytesSuccess, Failure> const& value() const { return m_value; }
    std::variant<JsonSuccess, BytesSuccess, Failure>& value() { return m_value; }

private:
    explicit Answer(std::variant<JsonSuccess, BytesSuccess, Failure> value)
        : m_value(std::move(value))
    {
    }

    std::variant<JsonSuccess, BytesSuccess, Failure> m_value;
};

// The body of a call: a JSON arguments object (with the text it was read from, so that
// argument errors can point at a line and column; empty when the value was not read from
// a text of its own), or raw bytes.
struct JsonBody {
    Json value;
    std::string text;
};
using CallBody = std::variant<JsonBody, Bytes>;

// One routed call, as a command handler receives it. The handler answers through
// `respond` exactly once, at once or later, from any thread.
struct Invocation {
    std::string plugin;
    std::string command;
    CallBody body;
    HeaderList headers;
    std::string window_label;
    std::string webview_label;
    // The document that called: what the command sends it later (channels) goes there.
    webview::DocumentId document;
    std::move_only_function<void(Answer)> respond;
};

using CommandHandler = std::function<void(Invocation)>;

// The commands of one plugin, by name.
class CommandSet {
public:
    explicit CommandSet(std::string name)
        : m_name(std::move(name))
    {
    }

    std::string const& name() const { return m_name; }

    // Registering one name twice is a programming error.
    void add(std::string command, CommandHandler handler);
    CommandHandler const* find(std::string_view command) const;
    std::vector<std::string> command_names() const;

private:
    std::string m_name;
    std::map<std::string, CommandHandler, std::less<>> m_handlers;
};

// The registered plugins, in registration order.
class CommandRegistry {
public:
    // Registering one plugin name twice is a programming error.
    void add(CommandSet set);
    CommandSet const* find(std::string_view plugin) const;
    std::vector<std::string> plugin_names() const;

private:
    std::vector<CommandSet> m_sets;
};

}
