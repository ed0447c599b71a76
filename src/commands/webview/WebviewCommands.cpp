#include "commands/webview/WebviewCommands.h"

#include "bridge/Arguments.h"
#include "commands/NotSupported.h"
#include "commands/QueryTask.h"
#include "commands/units/Units.h"

namespace kesto::commands::webview {

namespace {

using bridge::Answer;
using bridge::Arguments;
using bridge::Invocation;

// The web view a call is about: its `label`, or the calling one when that is absent,
// null or empty.
Result<std::string> target_label(Invocation const& invocation)
{
    Arguments const args(invocation.command, invocation.body);
    auto label = args.optional<std::string>("label");
    if (!label)
        return std::unexpected(label.error());
    if (!*label || (*label)->empty())
        return invocation.webview_label;
    return std::move(**label);
}

void webview_size(CommandContext& context, Invocation invocation)
{
    auto label = target_label(invocation);
    if (!label)
        return invocation.respond(Answer::failure(label.error().message));
    answer_from_main_thread(context, std::move(invocation), [&context, label = std::move(*label)]() -> Result<Json> {
        auto* record = context.shell.webview(label);
        if (!record)
            return failure(WEBVIEW_NOT_FOUND);
        // An engine that cannot report the bounds leaves the request unanswered.
        auto bounds = record->controller ? record->controller->bounds() : failure("no controller");
        if (!bounds)
            return failure(RUNTIME_RECEIVE_FAILED);
        return PhysicalExtent { bounds->width, bounds->height }.to_json();
    });
}

// Every web view here fills its window, so it sits at the client area's origin: the
// engine is not asked.
void webview_position(CommandContext& context, Invocation invocation)
{
    auto label = target_label(invocation);
    if (!label)
        return invocation.respond(Answer::failure(label.error().message));
    answer_from_main_thread(context, std::move(invocation), [&context, label = std::move(*label)]() -> Result<Json> {
        if (!context.shell.webview(label))
            return failure(WEBVIEW_NOT_FOUND);
        return PhysicalPoint {}.to_json();
    });
}

void get_all_webviews(CommandContext& context, Invocation invocation)
{
    // The published references are readable from any thread.
    spawn_query(context, std::move(invocation), [&context]() -> Result<Json> {
        Json references = Json::array();
        for (auto const& reference : context.shell.webview_references())
            references.push_back(Json { { "window_label", reference.window_label }, { "label", reference.label } });
        return references;
    });
}

// What pages of this application cannot do to web views.
constexpr char const* s_unsupported[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_show",
};

}

bridge::CommandSet make_command_set(CommandContext& context)
{
    bridge::CommandSet set("webview");
    set.add("get_all_webviews", [&context](Invocation invocation) { get_all_webviews(context, std::move(invocation)); });
    set.add("webview_position", [&context](Invocation invocation) { webview_position(context, std::move(invocation)); });
    set.add("webview_size", [&context](Invocation invocation) { webview_size(context, std::move(invocation)); });
    add_unsupported(set, s_unsupported);
    return set;
}

}
