/*
 * Converts listener targets to and from their tagged JSON form and decides which listeners hear an
 * emitted event. Both JSON directions scan one name table that also says whether a kind carries a
 * label. Matching checks Any first, then looks the emitted and listening kinds up in a table of
 * pairs, and then compares labels for every kind except App.
 */
#include "bridge/ListenerTarget.h"

#include <array>
#include <string_view>

namespace kesto::bridge {

namespace {

// One row per kind: its JSON spelling, and whether a `label` member is written by to_json and
// required by from_json.
struct KindName {
    ListenerTarget::Kind kind;
    std::string_view name;
    bool has_label;
};

// Both JSON directions search this table linearly. A kind without a row would serialize to an
// empty object and could never be parsed.
constexpr std::array<KindName, 6> s_kind_names { {
    { ListenerTarget::Kind::Any, "Any", false },
    { ListenerTarget::Kind::AnyLabel, "AnyLabel", true },
    { ListenerTarget::Kind::App, "App", false },
    { ListenerTarget::Kind::Window, "Window", true },
    { ListenerTarget::Kind::Webview, "Webview", true },
    { ListenerTarget::Kind::WebviewWindow, "WebviewWindow", true },
} };

// Which listener targets hear an event emitted to a labelled or App target, labels equal.
// Any is handled apart: it hears and reaches everything.
struct Match {
    ListenerTarget::Kind emitted;
    ListenerTarget::Kind listening;
};

// Example: an event emitted to Window "main" reaches Window "main" and AnyLabel "main" listeners,
// but not a Webview "main" listener, because no (Window, Webview) pair exists.
constexpr std::array<Match, 11> s_matches { {
    { ListenerTarget::Kind::App, ListenerTarget::Kind::App },
    { ListenerTarget::Kind::AnyLabel, ListenerTarget::Kind::AnyLabel },
    { ListenerTarget::Kind::AnyLabel, ListenerTarget::Kind::Window },
    { ListenerTarget::Kind::AnyLabel, ListenerTarget::Kind::Webview },
    { ListenerTarget::Kind::AnyLabel, ListenerTarget::Kind::WebviewWindow },
    { ListenerTarget::Kind::Window, ListenerTarget::Kind::Window },
    { ListenerTarget::Kind::Window, ListenerTarget::Kind::AnyLabel },
    { ListenerTarget::Kind::Webview, ListenerTarget::Kind::Webview },
    { ListenerTarget::Kind::Webview, ListenerTarget::Kind::AnyLabel },
    { ListenerTarget::Kind::WebviewWindow, ListenerTarget::Kind::WebviewWindow },
    { ListenerTarget::Kind::WebviewWindow, ListenerTarget::Kind::AnyLabel },
} };

}

// The label is dropped for unlabelled kinds, so {App, "x"} becomes {"kind":"App"}.
Json ListenerTarget::to_json() const
{
    Json value = Json::object();
    for (auto const& entry : s_kind_names) {
        if (entry.kind != kind)
            continue;
        value["kind"] = entry.name;
        if (entry.has_label)
            value["label"] = label;
    }
    return value;
}

// Kind names match case-sensitively, and extra members are ignored. A `label` sent with an
// unlabelled kind is not read, so the label stays empty.
Result<ListenerTarget> ListenerTarget::from_json(Json const& value)
{
    if (!value.is_object())
        return failure("invalid type: expected an object with a `kind` member");
    auto const kind = value.find("kind");
    if (kind == value.end() || !kind->is_string())
        return failure("missing field `kind`");
    for (auto const& entry : s_kind_names) {
        if (entry.name != kind->get_ref<std::string const&>())
            continue;
        ListenerTarget target { entry.kind, {} };
        if (entry.has_label) {
            auto const label = value.find("label");
            if (label == value.end())
                return failure("missing field `label`");
            if (!label->is_string())
                return failure("invalid type: expected a string for `label`");
            target.label = label->get<std::string>();
        }
        return target;
    }
    return failure("unknown variant `" + kind->get<std::string>() + "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
}

// Only the first pair with both kinds equal decides. Example: a listener AnyLabel "a" hears an
// event emitted to Webview "a" through (Webview, AnyLabel), but not Webview "b". A listener App
// never hears an event emitted to Window, because no such pair exists.
bool ListenerTarget::hears(ListenerTarget const& emitted) const
{
    if (kind == Kind::Any || emitted.kind == Kind::Any)
        return true;
    for (auto const& match : s_matches) {
        if (match.emitted == emitted.kind && match.listening == kind)
            return kind == Kind::App || label == emitted.label;
    }
    return false;
}

bool ListenerTarget::is_aimed_at_window(std::string_view window_label) const
{
    return (kind == Kind::Window || kind == Kind::WebviewWindow) && label == window_label;
}

// Webview and AnyLabel listeners of the same label do not hear window events; only Any, Window and
// WebviewWindow do.
bool ListenerTarget::hears_window_event(std::string_view window_label) const
{
    return kind == Kind::Any || is_aimed_at_window(window_label);
}

}
