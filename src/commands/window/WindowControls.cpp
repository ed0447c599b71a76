/*
 * Each window change is a named function that takes the found window record and the decoded
 * `value`. answer_change decodes the label and, unless the value type is NoValue, the required
 * `value` argument on the calling thread; it then hops to the main thread to find the window and
 * apply the change, answering null on success. set_icon takes the same path but resolves its image
 * against the caller's resource table before the hop. add_controls registers all of these, then
 * the names in s_unsupported.
 */
#include <algorithm>
#include <functional>

#include "commands/NotSupported.h"
#include "commands/QueryTask.h"
#include "commands/image/ImageArgument.h"
#include "commands/resources/ResourceTables.h"
#include "commands/units/Units.h"
#include "commands/window/WindowCommands.h"

// The commands that change a window. The application's capability grants none of them, so
// pages never reach them; they are kept working for a capability that would.
namespace kesto::commands::window {

namespace {

using bridge::Answer;
using bridge::Arguments;
using bridge::Invocation;

// A change to one window, on the main thread, with the call's decoded `value`.
template<typename Value>
using Change = Result<void> (*)(CommandContext&, shell::WindowRecord&, Value const&);

// Marks changes that take no `value` argument; answer_change skips decoding for it.
struct NoValue { };

template<typename Value>
void answer_change(CommandContext& context, Invocation invocation, Change<Value> change)
{
    Arguments const args(invocation.command, invocation.body);
    auto label = target_label(args, invocation.window_label);
    if (!label)
        return invocation.respond(Answer::failure(label.error().message));
    // Value must be default-constructible, because it is built before any decoding; for NoValue it
    // stays empty.
    Value value {};
    // if constexpr drops the decode for NoValue, so args.required<NoValue> is never instantiated.
    if constexpr (!std::is_same_v<Value, NoValue>) {
        // A missing or wrongly typed `value` is answered with the argument error before any hop,
        // and label errors are reported first.
        auto decoded = args.required<Value>("value");
        if (!decoded)
            return invocation.respond(Answer::failure(decoded.error().message));
        value = std::move(*decoded);
    }
    // The label and value are moved into the task, and the change sees the window record only
    // during this main-thread call.
    answer_from_main_thread(context, std::move(invocation), [&context, label = std::move(*label), value = std::move(value), change]() mutable -> Result<Json> {
        auto window = find_window(context.shell, label);
        if (!window)
            return std::unexpected(window.error());
        // A failing change's error becomes the answer; success answers null.
        if (auto changed = change(context, **window, value); !changed)
            return std::unexpected(changed.error());
        return Json(nullptr);
    });
}

// Wraps show_window in Result<void> so the one-line changes below match the Change signature; it
// never fails.
Result<void> show(CommandContext& context, shell::WindowRecord& window, desktop::ShowCommand command)
{
    context.shell.desktop().show_window(window.handle, command);
    return {};
}

// The outer rectangle that gives the window the client size, with its frame as it is now.
desktop::Rect outer_rect_for_client(desktop::Desktop const& desktop, desktop::WindowHandle window, PhysicalExtent client)
{
    // The frame is the outer size minus the client size on each axis: outer 816×639 with client
    // 800×600 and a request of 1024×768 gives 1040×807 at the same origin.
    desktop::Rect const outer = desktop.window_rect(window);
    desktop::Size const current = desktop.client_size(window);
    // Summing in double avoids 32-bit overflow, and saturating_pixel clamps the result, so a
    // client width of UINT32_MAX gives INT32_MAX.
    int32_t const width = saturating_pixel(double(client.width) + outer.width() - current.width);
    int32_t const height = saturating_pixel(double(client.height) + outer.height() - current.height);
    return desktop::Rect::from(outer.origin(), { width, height });
}

// The handler is a std::function because every Change<Value> has its own pointer type, and the
// vector has to hold them all.
struct NamedChange {
    char const* name;
    std::function<void(CommandContext&, Invocation)> handler;
};

template<typename Value>
NamedChange change(char const* name, Change<Value> function)
{
    // The change function is captured by value and passed to answer_change with the Value it was
    // declared with.
    return { name, [function](CommandContext& context, Invocation invocation) { answer_change<Value>(context, std::move(invocation), function); } };
}

// Builds a new vector on each call; within this file only add_controls calls it.
std::vector<NamedChange> changes()
{
    using desktop::ShowCommand;
    return {
        change<NoValue>("center", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) -> Result<void> {
            auto& desktop = context.shell.desktop();
            // The nearest monitor is used; if its information cannot be had, the window stays
            // where it is and the call still answers null.
            auto const monitor = desktop.monitor_info(desktop.monitor_from_window(window.handle, desktop::MonitorFallback::Nearest));
            if (!monitor)
                return {};
            desktop::Rect const outer = desktop.window_rect(window.handle);
            desktop::Rect const& work = monitor->work_area;
            // The window is centred in the work area, keeping its outer size; integer division
            // truncates, so a 1001-wide window in a work area from 0 of width 1920 gets left 459.
            // A window wider than the work area gets a negative offset and starts left of
            // work.left.
            desktop.set_window_rect(window.handle, desktop::Rect::from({ work.left + (work.width() - outer.width()) / 2, work.top + (work.height() - outer.height()) / 2 }, { outer.width(), outer.height() }));
            return {};
        }),
        // Closing asks the window first, as its close box does; destroying does not.
        change<NoValue>("close", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) -> Result<void> {
            // Both closing and destroying go through the shell by label rather than by handle.
            context.shell.request_close(window.label);
            return {};
        }),
        change<NoValue>("destroy", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) -> Result<void> {
            context.shell.request_destroy(window.label);
            return {};
        }),
        change<NoValue>("hide", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) { return show(context, window, ShowCommand::Hide); }),
        change<NoValue>("show", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) { return show(context, window, ShowCommand::Show); }),
        change<NoValue>("maximize", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) { return show(context, window, ShowCommand::Maximize); }),
        change<NoValue>("minimize", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) { return show(context, window, ShowCommand::Minimize); }),
        change<NoValue>("unmaximize", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) -> Result<void> {
            // Reads the recorded maximized flag, so a window that is not maximized is left
            // untouched.
            if (window.state.maximized)
                return show(context, window, ShowCommand::Restore);
            return {};
        }),
        change<NoValue>("unminimize", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) -> Result<void> {
            // Asks the desktop rather than the window record whether the window is minimized, just
            // as the is_minimized query does.
            if (context.shell.desktop().is_minimized(window.handle))
                return show(context, window, ShowCommand::Restore);
            return {};
        }),
        change<NoValue>("toggle_maximize", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) {
            // Unlike internal_toggle_maximize, this ignores the resizable and maximizable flags.
            return show(context, window, window.state.maximized ? ShowCommand::Restore : ShowCommand::Maximize);
        }),
        // A press on a drag region: the window follows the pointer while the button is down.
        change<NoValue>("start_dragging", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) -> Result<void> {
            context.shell.desktop().start_move_drag(window.handle);
            return {};
        }),
        change<NoValue>("set_focus", [](CommandContext& context, shell::WindowRecord& window, NoValue const&) -> Result<void> {
            context.shell.desktop().set_focus(window.handle);
            return {};
        }),
        change<std::string>("set_title", [](CommandContext& context, shell::WindowRecord& window, std::string const& title) -> Result<void> {
            context.shell.desktop().set_window_text(window.handle, title);
            return {};
        }),
        change<bool>("set_enabled", [](CommandContext& context, shell::WindowRecord& window, bool const& enabled) -> Result<void> {
            context.shell.desktop().enable_window(window.handle, enabled);
            return {};
        }),
        // Sizes are the client area's, positions the outer rectangle's.
        change<TaggedExtent>("set_size", [](CommandContext& context, shell::WindowRecord& window, TaggedExtent const& size) -> Result<void> {
            auto& desktop = context.shell.desktop();
            // Uses the window's recorded scale factor; a logical size is rounded to pixels and
            // then widened by the current frame.
            desktop.set_window_rect(window.handle, outer_rect_for_client(desktop, window.handle, size.to_physical(window.state.scale_factor)));
            return {};
        }),
        change<TaggedPoint>("set_position", [](CommandContext& context, shell::WindowRecord& window, TaggedPoint const& position) -> Result<void> {
            auto& desktop = context.shell.desktop();
            desktop::Rect const outer = desktop.window_rect(window.handle);
            // A position sets the outer origin and keeps the outer size: logical (100.4, 50) at
            // 1.5 gives (151, 75).
            auto const origin = position.to_physical(window.state.scale_factor);
            desktop.set_window_rect(window.handle, desktop::Rect::from({ origin.x, origin.y }, { outer.width(), outer.height() }));
            return {};
        }),
    };
}

// The icon is resolved in the calling web view's table, before the hop: a handle names
// the caller's image, whichever window receives it.
void set_icon(CommandContext& context, Invocation invocation)
{
    Arguments const args(invocation.command, invocation.body);
    auto label = target_label(args, invocation.window_label);
    if (!label)
        return invocation.respond(Answer::failure(label.error().message));
    auto argument = args.required<image::ImageArgument>("value");
    if (!argument)
        return invocation.respond(Answer::failure(argument.error().message));
    // When the caller has no table, an empty one is used, so resolution still takes the same path.
    auto table = context.resources.webview(invocation.webview_label);
    // Declared before the call so it outlives resolve.
    resources::HandleTable const no_table;
    auto icon = std::move(*argument).resolve(table ? *table : no_table);
    if (!icon)
        return invocation.respond(Answer::failure(icon.error().message));
    // The platform icon takes only a buffer of exactly width × height pixels.
    if (auto layout = (*icon)->check_layout(); !layout)
        return invocation.respond(Answer::failure(layout.error().message));
    // The resolved icon is moved into the task, and the target window is looked up only after the
    // hop.
    answer_from_main_thread(context, std::move(invocation), [&context, label = std::move(*label), icon = std::move(*icon)]() -> Result<Json> {
        auto window = find_window(context.shell, label);
        if (!window)
            return std::unexpected(window.error());
        context.shell.desktop().set_window_icon((*window)->handle, icon);
        return Json(nullptr);
    });
}

// The controls this desktop has no counterpart for, or that belong to other platforms.
constexpr char const* s_unsupported[] = {
    "create",
    "request_user_attention",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_focusable",
    "set_fullscreen",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "start_resize_dragging",
};

}

// Each handler is moved into its own lambda; set_icon is added separately because it needs the
// caller's web view label before the hop, which the Change signature cannot carry.
void add_controls(bridge::CommandSet& set, CommandContext& context)
{
    for (auto& [name, handler] : changes())
        set.add(name, [&context, handler = std::move(handler)](Invocation invocation) { handler(context, std::move(invocation)); });
    set.add("set_icon", [&context](Invocation invocation) { set_icon(context, std::move(invocation)); });
    // The unsupported names are added after all the working controls.
    add_unsupported(set, s_unsupported);
}

}
