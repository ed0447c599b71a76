/*
 * Builds the window command set. Most commands are rows of s_window_queries: answer_window_query
 * resolves the target label on the calling thread, then runs the row's function on the main thread
 * against the window found there and answers with its JSON. monitor_from_point follows the same
 * resolve-then-hop order with its own argument decoding, and internal_toggle_maximize chains
 * several main-thread questions from a worker task. get_all_windows never touches the main thread.
 * target_label and find_window are shared with the window controls, which add_controls registers
 * into the same set.
 */
#include "commands/window/WindowCommands.h"

#include "base/Utf.h"
#include "commands/QueryTask.h"
#include "commands/units/Monitor.h"
#include "commands/units/Units.h"

namespace kesto::commands::window {

namespace {

using bridge::Answer;
using bridge::Arguments;
using bridge::Invocation;

// A query about one window, answered on the main thread.
using WindowQuery = Json (*)(desktop::Desktop&, shell::WindowRecord const&);

// The query is a plain function pointer, so the table can be constexpr and the captureless lambdas
// below convert to it.
struct NamedQuery {
    char const* name;
    WindowQuery query;
};

// The state queries answer from the window's own record; the others ask the desktop.
constexpr NamedQuery s_window_queries[] = {
    { "scale_factor", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.scale_factor); } },
    { "inner_position", [](desktop::Desktop& desktop, shell::WindowRecord const& window) { return PhysicalPoint::from(desktop.client_to_screen(window.handle, { 0, 0 })).to_json(); } },
    { "outer_position", [](desktop::Desktop& desktop, shell::WindowRecord const& window) { return PhysicalPoint::from(desktop.window_rect(window.handle).origin()).to_json(); } },
    { "inner_size", [](desktop::Desktop& desktop, shell::WindowRecord const& window) { return PhysicalExtent::from(desktop.client_size(window.handle)).to_json(); } },
    { "outer_size", [](desktop::Desktop& desktop, shell::WindowRecord const& window) {
         // Taken from the window rectangle, so the outer size includes the frame, whereas
         // inner_size reads the client size.
         auto const rect = desktop.window_rect(window.handle);
         return PhysicalExtent::from({ rect.width(), rect.height() }).to_json();
     } },
    { "is_fullscreen", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.fullscreen); } },
    { "is_minimized", [](desktop::Desktop& desktop, shell::WindowRecord const& window) { return Json(desktop.is_minimized(window.handle)); } },
    { "is_maximized", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.maximized); } },
    { "is_focused", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.focused); } },
    { "is_decorated", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.decorated); } },
    { "is_resizable", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.resizable); } },
    { "is_maximizable", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.maximizable); } },
    { "is_minimizable", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.minimizable); } },
    { "is_closable", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.closable); } },
    { "is_visible", [](desktop::Desktop& desktop, shell::WindowRecord const& window) { return Json(desktop.is_visible(window.handle)); } },
    { "is_enabled", [](desktop::Desktop& desktop, shell::WindowRecord const& window) { return Json(desktop.is_enabled(window.handle)); } },
    { "is_always_on_top", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.always_on_top); } },
    { "title", [](desktop::Desktop& desktop, shell::WindowRecord const& window) { return Json(utf16_to_utf8(desktop.window_text(window.handle))); } },
    { "theme", [](desktop::Desktop&, shell::WindowRecord const& window) { return Json(window.state.theme == desktop::Theme::Dark ? "dark" : "light"); } },
    { "current_monitor", [](desktop::Desktop& desktop, shell::WindowRecord const& window) { return monitor_json(desktop, desktop.monitor_from_window(window.handle, desktop::MonitorFallback::Nearest)); } },
    // The window plays no part in the three below, but its label is still resolved.
    { "primary_monitor", [](desktop::Desktop& desktop, shell::WindowRecord const&) { return monitor_json(desktop, desktop.monitor_from_point({ 0, 0 }, desktop::MonitorFallback::Primary)); } },
    { "available_monitors", [](desktop::Desktop& desktop, shell::WindowRecord const&) {
         // One entry per monitor, in the order desktop.monitors() yields them; with no monitors
         // the answer is [].
         Json monitors = Json::array();
         for (auto const monitor : desktop.monitors())
             monitors.push_back(monitor_json(desktop, monitor));
         return monitors;
     } },
    { "cursor_position", [](desktop::Desktop& desktop, shell::WindowRecord const&) { return CursorPoint::from(desktop.cursor_position()).to_json(); } },
};

// Argument errors are answered at once without a main-thread hop; only a missing window is
// detected on the main thread.
void answer_window_query(CommandContext& context, Invocation invocation, WindowQuery query)
{
    Arguments const args(invocation.command, invocation.body);
    // The fallback is the caller's window label, not its web view label.
    auto label = target_label(args, invocation.window_label);
    if (!label)
        return invocation.respond(Answer::failure(label.error().message));
    // The label is captured by value because the invocation has already been moved away; the query
    // is a copied function pointer.
    answer_from_main_thread(context, std::move(invocation), [&context, label = std::move(*label), query]() -> Result<Json> {
        auto window = find_window(context.shell, label);
        if (!window)
            return std::unexpected(window.error());
        // The record is used only within this main-thread call and is not kept.
        return query(context.shell.desktop(), **window);
    });
}

void monitor_from_point(CommandContext& context, Invocation invocation)
{
    Arguments const args(invocation.command, invocation.body);
    // An unknown label still fails with "window not found", even though the answer depends only on
    // the point.
    auto label = target_label(args, invocation.window_label);
    if (!label)
        return invocation.respond(Answer::failure(label.error().message));
    // The coordinates are read as floats, and a label error is reported before any coordinate
    // error.
    auto x = args.required<double>("x");
    if (!x)
        return invocation.respond(Answer::failure(x.error().message));
    auto y = args.required<double>("y");
    if (!y)
        return invocation.respond(Answer::failure(y.error().message));
    // Desktop pixels: no scale factor applies.
    desktop::Point const point { saturating_pixel(*x), saturating_pixel(*y) };
    // The point is clamped before the hop and captured by value: x = 1e10 becomes INT32_MAX, x =
    // -3.7 becomes -3.
    answer_from_main_thread(context, std::move(invocation), [&context, label = std::move(*label), point]() -> Result<Json> {
        if (auto window = find_window(context.shell, label); !window)
            return std::unexpected(window.error());
        auto& desktop = context.shell.desktop();
        // With the Null fallback a point outside every monitor yields 0, which is answered as JSON
        // null rather than an error.
        auto const monitor = desktop.monitor_from_point(point, desktop::MonitorFallback::Null);
        if (monitor == 0)
            return Json(nullptr);
        return monitor_json(desktop, monitor);
    });
}

void get_all_windows(CommandContext& context, Invocation invocation)
{
    // The published labels are readable from any thread.
    spawn_query(context, std::move(invocation), [&context]() -> Result<Json> { return Json(context.shell.window_labels()); });
}

// Three separate questions, then one change: the window may change in between, as it may
// under any user.
void internal_toggle_maximize(CommandContext& context, Invocation invocation)
{
    Arguments const args(invocation.command, invocation.body);
    auto label = target_label(args, invocation.window_label);
    if (!label)
        return invocation.respond(Answer::failure(label.error().message));
    // Runs as a worker task because it waits in turn for several main-thread answers, each used as
    // soon as it returns.
    spawn_query(context, std::move(invocation), [&context, label = std::move(*label)]() -> Result<Json> {
        // ask reads one boolean state flag through a member pointer, looking the window up afresh
        // on each hop, so a window closed in between makes the next question fail with "window not
        // found".
        auto const ask = [&](bool shell::WindowState::*flag) {
            return try_on_main_thread(context, [&context, &label, flag]() -> Result<bool> {
                auto window = find_window(context.shell, label);
                if (!window)
                    return std::unexpected(window.error());
                return (*window)->state.*flag;
            });
        };
        // A window that is not resizable is left alone and the answer is null.
        auto const resizable = ask(&shell::WindowState::resizable);
        if (!resizable)
            return std::unexpected(resizable.error());
        if (!*resizable)
            return Json(nullptr);
        auto const maximized = ask(&shell::WindowState::maximized);
        if (!maximized)
            return std::unexpected(maximized.error());
        // Resizable and maximized gives Restore; resizable, not maximized and maximizable gives
        // Maximize; any other case answers null and changes nothing.
        desktop::ShowCommand command = desktop::ShowCommand::Restore;
        if (!*maximized) {
            auto const maximizable = ask(&shell::WindowState::maximizable);
            if (!maximizable)
                return std::unexpected(maximizable.error());
            if (!*maximizable)
                return Json(nullptr);
            command = desktop::ShowCommand::Maximize;
        }
        // The change looks the window up once more, so a window that disappeared after the
        // questions fails with "window not found" instead of using an old handle.
        auto changed = try_on_main_thread(context, [&context, &label, command]() -> Result<Json> {
            auto window = find_window(context.shell, label);
            if (!window)
                return std::unexpected(window.error());
            context.shell.desktop().show_window((*window)->handle, command);
            return Json(nullptr);
        });
        // Passed through unchanged: null on success, the lookup error otherwise.
        return changed;
    });
}

}

// For example, {"label":"main"} gives "main", while {} or {"label":""} gives caller_window.
Result<std::string> target_label(Arguments const& args, std::string const& caller_window)
{
    auto label = args.optional<std::string>("label");
    if (!label)
        return std::unexpected(label.error());
    // The outer Result fails on a wrongly typed label; the inner optional is empty when the label
    // is absent or null.
    if (!*label || (*label)->empty())
        return caller_window;
    return std::move(**label);
}

Result<shell::WindowRecord*> find_window(shell::Shell& shell, std::string const& label)
{
    // A null pointer from the shell becomes the WINDOW_NOT_FOUND message.
    auto* window = shell.window(label);
    if (!window)
        return failure(WINDOW_NOT_FOUND);
    return window;
}

bridge::CommandSet make_command_set(CommandContext& context)
{
    bridge::CommandSet set("window");
    set.add("get_all_windows", [&context](Invocation invocation) { get_all_windows(context, std::move(invocation)); });
    // Each row gets its own lambda that holds a copy of the row's query pointer.
    for (auto const& [name, query] : s_window_queries)
        set.add(name, [&context, query](Invocation invocation) { answer_window_query(context, std::move(invocation), query); });
    set.add("monitor_from_point", [&context](Invocation invocation) { monitor_from_point(context, std::move(invocation)); });
    set.add("internal_toggle_maximize", [&context](Invocation invocation) { internal_toggle_maximize(context, std::move(invocation)); });
    // add_controls puts the change commands, set_icon and the unsupported names into this same
    // set.
    add_controls(set, context);
    return set;
}

}
