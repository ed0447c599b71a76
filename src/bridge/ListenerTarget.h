#pragma once

#include <optional>
#include <string>

#include "base/Json.h"
#include "base/Result.h"

namespace kesto::bridge {

// Who an event is for, or whom a listener wants to hear.
struct ListenerTarget {
    enum class Kind {
        Any,
        AnyLabel,
        App,
        Window,
        Webview,
        WebviewWindow,
    };

    Kind kind { Kind::Any };
    std::string label;

    static ListenerTarget any() { return { Kind::Any, {} }; }
    static ListenerTarget app() { return { Kind::App, {} }; }
    static ListenerTarget window(std::string label) { return { Kind::Window, std::move(label) }; }
    static ListenerTarget webview(std::string label) { return { Kind::Webview, std::move(label) }; }
    static ListenerTarget webview_window(std::string label) { return { Kind::WebviewWindow, std::move(label) }; }
    static ListenerTarget any_label(std::string label) { return { Kind::AnyLabel, std::move(label) }; }

    // The tagged JSON form: {"kind":"Window","label":"main"}, {"kind":"Any"}.
    Json to_json() const;
    static Result<ListenerTarget> from_json(Json const& value);

    friend bool operator==(ListenerTarget const&, ListenerTarget const&) = default;
};

}
