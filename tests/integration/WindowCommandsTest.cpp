/*
 * Integration tests for the window command set. They check target selection by label, geometry and
 * monitors in physical desktop pixels across two monitors of different DPI, and state queries read
 * from each window's record. They also cover maximize toggling rules, failures once the event loop
 * has ended, which commands are registered or granted, and what the control commands do to the
 * window. Queries go through window_call, which applies the permission check for the main page.
 * Controls that are registered but not granted use call_handler. Most changes that pass through
 * the loop are followed by a pump before they are read back.
 */
#include <gtest/gtest.h>

#include "CommandCall.h"
#include "commands/QueryTask.h"

using namespace kesto;
using test::ApplicationHarness;
using test::call;
using test::call_handler;
using test::error;
using test::ok;
using test::Reply;

namespace {

// Every window query here comes from the main page and passes the permission check, defaulting to
// an empty JSON object as payload.
Reply window_call(ApplicationHarness& harness, std::string const& command, Json const& payload = Json::object())
{
    return call(harness, "main", "window", command, payload);
}

// Its title, position and 300 by 200 size differ from main's, so answers show which window was
// targeted.
config::WindowSettings second_window(std::string label, std::string title)
{
    config::WindowSettings settings;
    settings.label = std::move(label);
    settings.title = std::move(title);
    settings.x = 100;
    settings.y = 120;
    settings.width = 300;
    settings.height = 200;
    return settings;
}

// The primary monitor, and a larger one at 144 DPI to its left and above its top.
ApplicationHarness::Options two_monitors()
{
    // Rects are left, top, right, bottom: the second monitor spans 2560 by 1440 from (-2560,
    // -360). Its scale factor is 144 / 96 = 1.5, while the primary's 96 DPI gives 1.0.
    ApplicationHarness::Options options;
    options.desktop.monitors = {
        { .name = "\\\\.\\DISPLAY1", .rect = { 0, 0, 1920, 1080 }, .work_area = { 0, 0, 1920, 1040 }, .dpi = 96, .primary = true },
        { .name = "\\\\.\\DISPLAY2", .rect = { -2560, -360, 0, 1080 }, .work_area = { -2560, -360, 0, 1020 }, .dpi = 144, .primary = false },
    };
    return options;
}

// Expected JSON for the primary monitor, compared as exact text, key order included.
constexpr char const* PRIMARY_MONITOR = R"({"name":"\\\\.\\DISPLAY1","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
                                        R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":1.0})";
// The work area height is 1020 - (-360) = 1380, from the work_area rect above.
constexpr char const* LEFT_MONITOR = R"({"name":"\\\\.\\DISPLAY2","size":{"width":2560,"height":1440},"position":{"x":-2560,"y":-360},)"
                                     R"("workArea":{"position":{"x":-2560,"y":-360},"size":{"width":2560,"height":1380}},"scaleFactor":1.5})";

}

// An empty label acts like no label and targets the caller's window. A non-string label is an
// argument error, with column 10 pointing at the digit 5.
TEST(WindowCommands, TheTargetIsTheCallersWindowUnlessALabelNamesAnother)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(second_window("other", "Other")).has_value());

    // The main window's configured title, as a JSON string literal.
    std::string const main_title = R"("Talvo Tour Management Platform")";
    struct Case {
        char const* payload;
        Reply reply;
    };
    Case const cases[] = {
        { R"({})", ok(main_title) },
        { R"({"label":null})", ok(main_title) },
        { R"({"label":""})", ok(main_title) },
        { R"({"label":"main"})", ok(main_title) },
        { R"({"label":"other"})", ok(R"("Other")") },
        // Labels are case-sensitive.
        { R"({"label":"Main"})", error("window not found") },
        { R"({"label":"nowhere"})", error("window not found") },
        { R"({"label":5})", error("invalid args `label` for command `title`: invalid type: integer `5`, expected a string at line 1 column 10") },
    };
    for (auto const& [payload, reply] : cases)
        EXPECT_EQ(window_call(harness, "title", Json::parse(payload)), reply) << payload;

    // The second window's own page gets its own window by default (the capability grants
    // only "main", so its handler is called directly).
    EXPECT_EQ(call_handler(harness, "other", "window", "title"), ok(R"("Other")"));
}

// After request_destroy and one pump the window has left the table. Addressing it by label fails,
// and the list holds only main.
TEST(WindowCommands, AWindowThatWasDestroyedIsNotFound)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(second_window("other", "Other")).has_value());
    // Compares only the JSON body of the reply, not its error state.
    EXPECT_EQ(window_call(harness, "get_all_windows").json, R"(["main","other"])");
    harness.shell().request_destroy("other");
    harness.pump();
    EXPECT_EQ(window_call(harness, "inner_size", { { "label", "other" } }), error("window not found"));
    EXPECT_EQ(window_call(harness, "get_all_windows"), ok(R"(["main"])"));
}

// Every geometry answer is checked against the desktop's own numbers on the primary monitor and
// after a move onto the 144 DPI monitor. There the system rescales the 800 by 600 client area by
// 1.5 to 1200 by 900.
TEST(WindowCommands, SizesAndPositionsAreTheDesktopsPhysicalPixels)
{
    ApplicationHarness harness(two_monitors());
    harness.start_and_set_up();
    auto& desktop = harness.desktop();
    auto const handle = harness.window_handle("main");

    // outer_position and outer_size come from the window rect, inner_position from the client
    // origin mapped to screen coordinates, and inner_size from the client size.
    auto const expect_geometry = [&] {
        auto const outer = desktop.window_rect(handle);
        auto const client = desktop.client_size(handle);
        auto const origin = desktop.client_to_screen(handle, { 0, 0 });
        EXPECT_EQ(window_call(harness, "outer_position"), ok(to_json_text(Json { { "x", outer.left }, { "y", outer.top } })));
        EXPECT_EQ(window_call(harness, "outer_size"), ok(to_json_text(Json { { "width", outer.width() }, { "height", outer.height() } })));
        EXPECT_EQ(window_call(harness, "inner_position"), ok(to_json_text(Json { { "x", origin.x }, { "y", origin.y } })));
        EXPECT_EQ(window_call(harness, "inner_size"), ok(to_json_text(Json { { "width", client.width }, { "height", client.height } })));
    };
    EXPECT_EQ(window_call(harness, "inner_size"), ok(R"({"width":800,"height":600})"));
    EXPECT_EQ(window_call(harness, "scale_factor"), ok("1.0"));
    expect_geometry();

    // Onto the 144 DPI monitor, at negative coordinates: the system rescales the window.
    desktop.user_move(handle, { -2000, -300 });
    harness.pump();
    EXPECT_EQ(window_call(harness, "outer_position"), ok(R"({"x":-2000,"y":-300})"));
    EXPECT_EQ(window_call(harness, "inner_size"), ok(R"({"width":1200,"height":900})"));
    EXPECT_EQ(window_call(harness, "scale_factor"), ok("1.5"));
    EXPECT_EQ(window_call(harness, "current_monitor"), ok(LEFT_MONITOR));
    expect_geometry();
}

TEST(WindowCommands, MonitorsAreListedAndLookedUpInDesktopPixels)
{
    ApplicationHarness harness(two_monitors());
    harness.start_and_set_up();

    EXPECT_EQ(window_call(harness, "available_monitors"), ok(std::string("[") + PRIMARY_MONITOR + "," + LEFT_MONITOR + "]"));
    EXPECT_EQ(window_call(harness, "primary_monitor"), ok(PRIMARY_MONITOR));
    EXPECT_EQ(window_call(harness, "current_monitor"), ok(PRIMARY_MONITOR));
    // A label that names no window fails even for a query whose answer does not depend on the
    // window.
    EXPECT_EQ(window_call(harness, "primary_monitor", { { "label", "Main" } }), error("window not found"));

    struct Case {
        char const* payload;
        Reply reply;
    };
    Case const cases[] = {
        { R"({"x":-100.7,"y":10.2})", ok(LEFT_MONITOR) },
        // Truncation towards zero: -0.5 is column 0 of the primary monitor.
        { R"({"x":-0.5,"y":0})", ok(PRIMARY_MONITOR) },
        { R"({"x":1919.9,"y":1079.9})", ok(PRIMARY_MONITOR) },
        { R"({"x":1920,"y":0})", ok("null") },
        { R"({"x":5000,"y":5000})", ok("null") },
        { R"({"x":1e12,"y":0})", ok("null") },
        { R"({"x":-1e12,"y":-1e12})", ok("null") },
        { R"({"x":0,"y":0,"label":"Main"})", error("window not found") },
        { R"({"x":"1","y":0})", error("invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64 at line 1 column 8") },
        { R"({"y":0})", error("invalid args `x` for command `monitor_from_point`: command monitor_from_point missing required key x") },
        { R"({"x":0})", error("invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y") },
    };
    for (auto const& [payload, reply] : cases)
        EXPECT_EQ(window_call(harness, "monitor_from_point", Json::parse(payload)), reply) << payload;
}

// The desktop holds integer cursor positions, but the answer is in floats: 100, 200 becomes 100.0,
// 200.0, negative values included.
TEST(WindowCommands, TheCursorIsReportedAsFloats)
{
    ApplicationHarness::Options options = two_monitors();
    options.desktop.cursor = { 100, 200 };
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    EXPECT_EQ(window_call(harness, "cursor_position"), ok(R"({"x":100.0,"y":200.0})"));
    harness.desktop().move_cursor({ -2000, -5 });
    harness.pump();
    EXPECT_EQ(window_call(harness, "cursor_position"), ok(R"({"x":-2000.0,"y":-5.0})"));
}

// A default main window answers the listed values first. A second harness then starts from changed
// settings and answers those. Finally, changes made through the desktop show in the next query.
TEST(WindowCommands, StateQueriesAnswerFromTheWindowsRecord)
{
    std::vector<std::pair<char const*, char const*>> const defaults {
        { "is_fullscreen", "false" },
        { "is_minimized", "false" },
        { "is_maximized", "false" },
        { "is_focused", "true" },
        { "is_decorated", "true" },
        { "is_resizable", "true" },
        { "is_maximizable", "true" },
        { "is_minimizable", "true" },
        { "is_closable", "true" },
        { "is_visible", "true" },
        { "is_enabled", "true" },
        { "is_always_on_top", "false" },
        { "theme", R"("light")" },
    };
    {
        ApplicationHarness harness;
        harness.start_and_set_up();
        for (auto const& [command, value] : defaults)
            EXPECT_EQ(window_call(harness, command), ok(value)) << command;
    }

    ApplicationHarness::Options options;
    // Runs on the context before the harness starts and edits the first configured window, so the
    // windows list must not be empty.
    options.adjust_context = [](ApplicationContext& context) {
        auto& settings = context.settings.app.windows.front();
        settings.resizable = false;
        settings.maximizable = false;
        settings.minimizable = false;
        settings.closable = false;
        settings.decorations = false;
        settings.always_on_top = true;
        settings.theme = config::Theme::Dark;
    };
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    std::vector<std::pair<char const*, char const*>> const configured {
        { "is_decorated", "false" },
        { "is_resizable", "false" },
        { "is_maximizable", "false" },
        { "is_minimizable", "false" },
        { "is_closable", "false" },
        { "is_always_on_top", "true" },
        { "theme", R"("dark")" },
    };
    for (auto const& [command, value] : configured)
        EXPECT_EQ(window_call(harness, command), ok(value)) << command;

    // What the system changes shows in the next answer.
    auto& desktop = harness.desktop();
    auto const handle = harness.window_handle("main");
    // The focus change is handled through the loop and needs a pump. The enable, minimize and hide
    // changes below are read back without one.
    desktop.user_focus_elsewhere();
    harness.pump();
    EXPECT_EQ(window_call(harness, "is_focused"), ok("false"));
    desktop.enable_window(handle, false);
    EXPECT_EQ(window_call(harness, "is_enabled"), ok("false"));
    desktop.show_window(handle, desktop::ShowCommand::Minimize);
    EXPECT_EQ(window_call(harness, "is_minimized"), ok("true"));
    desktop.show_window(handle, desktop::ShowCommand::Hide);
    EXPECT_EQ(window_call(harness, "is_visible"), ok("false"));
}

// The rules in the order they apply: a window that is not resizable keeps its state, a maximized
// one is restored, and a restored one is maximized only if maximizable. For example, {false, true,
// true, true}: the window is not resizable, so it stays maximized.
TEST(WindowCommands, ToggleMaximizeFollowsResizableThenMaximizedThenMaximizable)
{
    struct Case {
        bool resizable;
        bool maximizable;
        bool maximized;
        bool maximized_after;
    };
    Case const cases[] = {
        { true, true, false, true },
        { true, true, true, false },
        { true, false, false, false },
        // Restoring does not ask whether the window may be maximized.
        { true, false, true, false },
        { false, true, false, false },
        { false, false, false, false },
        { false, true, true, true },
    };
    for (auto const& [resizable, maximizable, maximized, maximized_after] : cases) {
        SCOPED_TRACE(testing::Message() << "resizable " << resizable << ", maximizable " << maximizable << ", maximized " << maximized);
        ApplicationHarness::Options options;
        options.adjust_context = [&](ApplicationContext& context) {
            auto& settings = context.settings.app.windows.front();
            settings.resizable = resizable;
            settings.maximizable = maximizable;
            // Makes the window start maximized, so the toggle can be seen restoring it.
            settings.maximized = maximized;
        };
        ApplicationHarness harness(options);
        harness.start_and_set_up();
        auto const handle = harness.window_handle("main");
        // Taken before the toggle, for comparison when the window neither was nor becomes
        // maximized.
        auto const restored_size = window_call(harness, "inner_size");
        ASSERT_EQ(window_call(harness, "is_maximized"), ok(maximized ? "true" : "false"));

        // The command answers null at once; its effect shows only after the loop runs.
        EXPECT_EQ(window_call(harness, "internal_toggle_maximize"), ok("null"));
        harness.pump();
        EXPECT_EQ(window_call(harness, "is_maximized"), ok(maximized_after ? "true" : "false"));
        EXPECT_EQ(harness.desktop().is_maximized(handle), maximized_after);
        if (!maximized && !maximized_after)
            EXPECT_EQ(window_call(harness, "inner_size"), restored_size);
    }
}

// The label chooses the target: only "other" becomes maximized, and "Other" with changed case is
// not found.
TEST(WindowCommands, ToggleMaximizeOfAnotherWindowAndOfNone)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(second_window("other", "Other")).has_value());
    EXPECT_EQ(window_call(harness, "internal_toggle_maximize", { { "label", "other" } }), ok("null"));
    harness.pump();
    EXPECT_TRUE(harness.desktop().is_maximized(harness.window_handle("other")));
    EXPECT_FALSE(harness.desktop().is_maximized(harness.window_handle("main")));
    EXPECT_EQ(window_call(harness, "internal_toggle_maximize", { { "label", "Other" } }), error("window not found"));
}

// After post_quit the loop has ended. Commands that must go through it fail with the send error,
// and the window list is still read.
TEST(WindowCommands, QueriesFailWithTheRuntimeErrorOnceTheLoopHasEnded)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    harness.desktop().post_quit(0);
    EXPECT_EQ(call_handler(harness, "main", "window", "inner_size"), error("runtime error: failed to send message to the webview"));
    EXPECT_EQ(call_handler(harness, "main", "window", "internal_toggle_maximize"), error("runtime error: failed to send message to the webview"));
    // The window table is read without the loop.
    EXPECT_EQ(call_handler(harness, "main", "window", "get_all_windows"), ok(R"(["main"])"));
}

// Calls the registered inner_size handler directly with a hand-built invocation. It then ends the
// loop while the worker's request waits in the desktop queue. The dropped request must turn into a
// Failure answer carrying the receive error.
TEST(WindowCommands, AQueryDroppedByTheLoopFailsWithTheReceiveError)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto const* set = harness.application().command_sets().find("window");
    ASSERT_NE(set, nullptr);
    // respond may run on a worker thread, so the answer is written and read under this mutex.
    std::mutex mutex;
    std::optional<bridge::Answer> answer;
    (*set->find("inner_size"))(bridge::Invocation {
        .plugin = "window",
        .command = "inner_size",
        .body = bridge::JsonBody { Json::object(), "{}" },
        .headers = {},
        .window_label = "main",
        .webview_label = "main",
        .respond = [&](bridge::Answer given) {
            std::lock_guard lock(mutex);
            answer = std::move(given);
        },
    });
    // Once the worker's request waits in the queue, ending the loop drops it unanswered.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls with a ten-second deadline, so a request that never arrives fails the test instead of
    // hanging it.
    while (harness.desktop().queued_count() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(harness.desktop().queued_count(), 1u);
    harness.desktop().post_quit(0);
    // Blocks until the workers are idle, so respond has run before the answer is read.
    harness.application().workers().wait_idle();
    std::lock_guard lock(mutex);
    ASSERT_TRUE(answer.has_value());
    // get_if gives null unless the answer holds a Failure.
    auto const* failure = std::get_if<bridge::Answer::Failure>(&answer->value());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->value, "runtime error: failed to receive message from webview");
}

// Checks both directions of the grant list: granted commands with no handler are not found, and
// commands with a handler but no grant are refused before they run.
TEST(WindowCommands, GrantedButAbsentCommandsAreNotRegisteredAndControlsAre)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto const* set = harness.application().command_sets().find("window");
    ASSERT_NE(set, nullptr);
    // Granted, so they pass the permission check and are then not found.
    for (char const* absent : { "activity_name", "scene_identifier" }) {
        EXPECT_EQ(set->find(absent), nullptr) << absent;
        EXPECT_EQ(window_call(harness, absent), error("Command " + std::string(absent) + " not found"));
    }
    // Registered but not granted: refused before they run.
    EXPECT_EQ(window_call(harness, "set_title", { { "value", "x" } }), error("Command plugin:window|set_title not allowed by ACL"));
    // A query that is both granted and registered is answered normally, in contrast to set_title
    // above.
    EXPECT_EQ(window_call(harness, "title"), ok(R"("Talvo Tour Management Platform")"));
    for (char const* control : { "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
             "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_closable",
             "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible",
             "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon",
             "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
             "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen",
             "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
             "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "toggle_maximize",
             "unmaximize", "unminimize" })
        EXPECT_NE(set->find(control), nullptr) << control;
}

// Controls go straight to their handlers, bypassing the grants. A physical move onto the left
// monitor switches the scale to 1.5, and a logical size is then multiplied by it. Units other than
// Physical or Logical are rejected, as is an icon buffer whose length is not a multiple of four.
TEST(WindowCommands, ControlsChangeTheWindowTheyName)
{
    ApplicationHarness harness(two_monitors());
    harness.start_and_set_up();
    auto const handle = harness.window_handle("main");
    auto const control = [](ApplicationHarness& harness, char const* command, Json const& payload = Json::object()) {
        return call_handler(harness, "main", "window", command, payload);
    };

    EXPECT_EQ(control(harness, "set_title", { { "value", "Renamed" } }), ok("null"));
    EXPECT_EQ(window_call(harness, "title"), ok(R"("Renamed")"));

    // The value names its unit as the key; physical coordinates are used as given.
    EXPECT_EQ(control(harness, "set_position", Json::parse(R"({"value":{"Physical":{"x":-2400,"y":-100}}})")), ok("null"));
    harness.pump();
    EXPECT_EQ(window_call(harness, "outer_position"), ok(R"({"x":-2400,"y":-100})"));
    EXPECT_EQ(window_call(harness, "scale_factor"), ok("1.5"));
    // Logical sizes are scaled by the window's factor.
    EXPECT_EQ(control(harness, "set_size", Json::parse(R"({"value":{"Logical":[400,300]}})")), ok("null"));
    harness.pump();
    // 400 × 1.5 = 600 and 300 × 1.5 = 450.
    EXPECT_EQ(window_call(harness, "inner_size"), ok(R"({"width":600,"height":450})"));
    EXPECT_EQ(control(harness, "set_size", Json::parse(R"({"value":{"Pixels":[400,300]}})")),
        error("invalid args `value` for command `set_size`: unknown unit `Pixels`, expected `Physical` or `Logical` at line 1 column 29"));

    EXPECT_EQ(control(harness, "minimize"), ok("null"));
    harness.pump();
    EXPECT_TRUE(harness.desktop().is_minimized(handle));
    EXPECT_EQ(control(harness, "unminimize"), ok("null"));
    harness.pump();
    EXPECT_FALSE(harness.desktop().is_minimized(handle));

    // A 1 by 1 icon needs four RGBA bytes; three fails the multiple-of-four check.
    EXPECT_EQ(control(harness, "set_icon", Json::parse(R"({"value":{"rgba":[1,2,3],"width":1,"height":1}})")),
        error("RGBA buffer length 3 is not a multiple of 4"));
    EXPECT_EQ(control(harness, "set_icon", Json::parse(R"({"value":{"rgba":[1,2,3,4],"width":1,"height":1}})")), ok("null"));
    EXPECT_EQ(harness.desktop().window_icon(handle)->width(), 1u);

    // With no real pointer to hold, a move with it ends where it began.
    auto const rect = harness.desktop().window_rect(handle);
    EXPECT_EQ(control(harness, "start_dragging"), ok("null"));
    harness.pump();
    // The drag ends at once with the window rect unchanged.
    EXPECT_EQ(harness.desktop().window_rect(handle), rect);

    EXPECT_EQ(control(harness, "set_effects", { { "value", nullptr } }), error("`set_effects` is not supported by this application"));
}

// Each command is followed by a pump, then checked both on the desktop and in the window's record.
// Maximize and unmaximize are idempotent, toggle_maximize flips the state, and a restore returns
// the client area to 800 by 600.
TEST(WindowCommands, ShowMaximizeCenterAndFocusChangeTheWindowAndItsRecord)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto& desktop = harness.desktop();
    auto const handle = harness.window_handle("main");
    auto const control = [&](char const* command) {
        auto const reply = call_handler(harness, "main", "window", command);
        harness.pump();
        return reply;
    };
    // Centered means the outer rect sits at the work area's origin plus half the leftover space,
    // with integer division, on the monitor nearest the window.
    auto const centered = [&] {
        auto const outer = desktop.window_rect(handle);
        auto const work = desktop.monitor_info(desktop.monitor_from_window(handle, desktop::MonitorFallback::Nearest))->work_area;
        return outer.left == work.left + (work.width() - outer.width()) / 2 && outer.top == work.top + (work.height() - outer.height()) / 2;
    };

    desktop.user_move(handle, { 5, 7 });
    harness.pump();
    // Guards the check below: it proves center moved the window instead of finding it already
    // centered.
    ASSERT_FALSE(centered());
    EXPECT_EQ(control("center"), ok("null"));
    EXPECT_TRUE(centered());

    EXPECT_EQ(control("hide"), ok("null"));
    EXPECT_FALSE(desktop.is_visible(handle));
    EXPECT_EQ(window_call(harness, "is_visible"), ok("false"));
    EXPECT_EQ(control("show"), ok("null"));
    EXPECT_TRUE(desktop.is_visible(handle));

    struct Step {
        char const* command;
        bool maximized;
    };
    // Each pair of steps checks that repeating maximize or unmaximize changes nothing, while
    // toggle_maximize flips the state each time.
    Step const steps[] = {
        { "maximize", true },
        { "maximize", true },
        { "toggle_maximize", false },
        { "toggle_maximize", true },
        { "unmaximize", false },
        { "unmaximize", false },
    };
    for (auto const& step : steps) {
        EXPECT_EQ(control(step.command), ok("null")) << step.command;
        EXPECT_EQ(desktop.is_maximized(handle), step.maximized) << step.command;
        EXPECT_EQ(window_call(harness, "is_maximized"), ok(step.maximized ? "true" : "false")) << step.command;
    }
    EXPECT_EQ(desktop.client_size(handle), (desktop::Size { 800, 600 })) << "restored to its size";

    desktop.user_focus_elsewhere();
    harness.pump();
    EXPECT_EQ(window_call(harness, "is_focused"), ok("false"));
    // set_focus gives focus back to the window and updates the record, so is_focused answers true
    // again.
    EXPECT_EQ(control("set_focus"), ok("null"));
    EXPECT_EQ(desktop.focused_window(), handle);
    EXPECT_EQ(window_call(harness, "is_focused"), ok("true"));
}

// With a page listener for close requests aimed at the window, close leaves the window open.
// destroy removes the window without asking, which ends the loop with exit code 0.
TEST(WindowCommands, CloseAsksTheWindowAndDestroyDoesNot)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    // A page listener aimed at the window keeps it open on a close request.
    auto& listeners = harness.application().listeners();
    // Registers a listener with a fresh event id; its presence alone makes close wait for the
    // page.
    listeners.add("main", "kesto://close-requested", { listeners.next_event_id(), bridge::ListenerTarget::window("main") });

    EXPECT_EQ(call_handler(harness, "main", "window", "close"), ok("null"));
    harness.pump();
    ASSERT_NE(harness.shell().window("main"), nullptr) << "the page decides";
    EXPECT_FALSE(harness.loop_ended());

    EXPECT_EQ(call_handler(harness, "main", "window", "destroy"), ok("null"));
    EXPECT_TRUE(harness.pump_until([&] { return harness.loop_ended(); }));
    EXPECT_EQ(harness.shell().window("main"), nullptr);
    EXPECT_EQ(harness.desktop().exit_code(), 0);
}
