#pragma once

#include <optional>
#include <string>
#include <string_view>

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

    // Whether a listener with this target hears an event emitted to `emitted`. A listener
    // for Any hears everything, and everything emitted to Any is heard by all.
    bool hears(ListenerTarget const& emitted) const;
    // A listener aimed at the window itself: Window or WebviewWindow with its label.
    bool is_aimed_at_window(std::string_view window_label) const;
    // The receivers of the shell's events: a window's go to Any, Window and WebviewWindow
    // listeners of its label.
    bool hears_window_event(std::string_view window_label) const;

    friend bool operator==(ListenerTarget const&, ListenerTarget const&) = default;
};

}
