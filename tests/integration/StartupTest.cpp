/*
 * Integration tests drive program startup through run_program on a virtual desktop, using a
 * scripted web engine whose runtime version can be absent. They check the exit code, the single
 * line written to the error stream, and the dialogs and opened targets the desktop records. The
 * helpers build a Platform from a desktop and an engine factory, and once_a_window_is_open reposts
 * itself on the desktop's task queue until a top-level window exists. Other tests call smaller
 * functions directly: invoke-key generation, context building, desktop choice, automation parsing,
 * and the handler that ends the process with 101 on an uncaught exception from another thread.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "DesktopChoice.h"
#include "Startup.h"
#include "base/Z85.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/scripted/ScriptedEngine.h"

using namespace kesto;

namespace {

// The expected dialog text embeds this page twice, as link target and link text, and the hyperlink
// test expects it to be the only opened target.
constexpr char const* DOWNLOAD_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2";

// The factory captures runtime_version by value, so every engine it makes reports the same
// version, and the default "1.0.0" stands for an installed runtime.
Platform platform_with_runtime(desktop::VirtualDesktop& desktop, std::optional<std::string> runtime_version = "1.0.0")
{
    return Platform {
        .desktop = desktop,
        .make_engine = [runtime_version](webview::MainThreadPoster poster) -> std::unique_ptr<webview::Engine> {
            return std::make_unique<webview::ScriptedEngine>(std::move(poster), runtime_version);
        },
    };
}

Platform platform_without_runtime(desktop::VirtualDesktop& desktop)
{
    // Passing nullopt makes the scripted engine report no runtime, which the failure tests expect
    // to produce the not-found dialog and exit code 101.
    return platform_with_runtime(desktop, std::nullopt);
}

// Runs `action` on the main thread once the program has opened its window.
void once_a_window_is_open(desktop::VirtualDesktop& desktop, std::function<void(desktop::WindowHandle)> action)
{
    // The task captures the desktop by reference, so the desktop must outlive the queue; each test
    // keeps it on its own stack across run_program.
    desktop.post_task([&desktop, action = std::move(action)]() mutable {
        auto const windows = desktop.top_level_windows();
        // Until the program has opened a window, the helper posts itself again, so it keeps
        // polling through the task queue instead of blocking the main thread.
        if (windows.empty())
            return once_a_window_is_open(desktop, std::move(action));
        // Only the first top-level window is passed to the action.
        action(windows.front());
    });
}

}

TEST(InvokeKey, TwentyZ85CharactersAndFreshOnEveryStart)
{
    std::set<std::string> keys;
    // Eight keys are drawn, and the set drops duplicates, so the final size check of 8 fails if
    // any two starts produce the same key.
    for (int i = 0; i < 8; ++i) {
        std::string const key = generate_invoke_key();
        EXPECT_EQ(key.size(), 20u);
        for (char const character : key)
            EXPECT_TRUE(is_z85_character(character)) << key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 8u);
}

TEST(ContextThread, BuildsTheCompiledInContext)
{
    auto context = build_context_on_thread();
    ASSERT_TRUE(context.has_value()) << context.error().message;
    EXPECT_EQ(context->settings.identifier, "com.talvo.tourmanagement");
    EXPECT_EQ(context->package.name, "Talvo Tour Management Platform");
    ASSERT_TRUE(context->default_icon);
    // 4096 bytes of RGBA data is 1024 pixels at four bytes each.
    EXPECT_EQ(context->default_icon->rgba().size(), 4096u);
}

TEST(StartupFailure, NoRuntimeShowsTheDialogThenExits101WithOneLine)
{
    desktop::VirtualDesktop desktop;
    std::ostringstream errors;
    int const exit_code = run_program(platform_without_runtime(desktop), errors);

    EXPECT_EQ(exit_code, 101);
    // The expected line nests a setup prefix, a runtime-error prefix and the engine's message into
    // one newline-terminated line.
    EXPECT_EQ(errors.str(), "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\n");

    ASSERT_EQ(desktop.shown_dialogs().size(), 1u);
    auto const& dialog = desktop.shown_dialogs().front().dialog;
    EXPECT_EQ(dialog.window_title, "Error");
    EXPECT_EQ(dialog.icon, desktop::TaskDialogIcon::Error);
    EXPECT_FALSE(dialog.main_instruction.has_value());
    // The length is checked apart from the full text, so a change in length shows up as its own
    // failure.
    EXPECT_EQ(dialog.content.size(), 312u);
    EXPECT_EQ(dialog.content,
        "Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from "
        "<a href=\"" + std::string(DOWNLOAD_PAGE) + "\">" + DOWNLOAD_PAGE + "</a>"
        "\n\nYou may have it installed on another user account, but it is not available for this one.\n");
    EXPECT_TRUE(dialog.ok_button);
    EXPECT_TRUE(dialog.hyperlinks_enabled);
    EXPECT_TRUE(dialog.allow_cancellation);
}

TEST(StartupFailure, TheDialogsHyperlinkOpensItsTargetInTheDefaultBrowser)
{
    desktop::VirtualDesktop desktop;
    // The answer is queued before run_program starts, and the assertion below requires that it
    // leads to exactly the download page being opened.
    desktop.answer_next_dialog(desktop::DialogResult::Ok, true);
    std::ostringstream errors;
    EXPECT_EQ(run_program(platform_without_runtime(desktop), errors), 101);
    EXPECT_EQ(desktop.opened_targets(), std::vector<std::string> { DOWNLOAD_PAGE });
}

TEST(StartupFailure, AnEngineThatCannotBeMadeFailsTheBuild)
{
    desktop::VirtualDesktop desktop;
    std::ostringstream errors;
    // The factory returns an empty pointer instead of throwing, and the run must still end with
    // 101 and a line under the running prefix.
    Platform platform { .desktop = desktop, .make_engine = [](webview::MainThreadPoster) { return std::unique_ptr<webview::Engine>(); } };
    EXPECT_EQ(run_program(std::move(platform), errors), 101);
    EXPECT_TRUE(errors.str().starts_with("error while running kesto application: ")) << errors.str();
}

TEST(DesktopChoice, TheDisplayDecidesUnlessTheVariableSaysOtherwise)
{
    struct Case {
        std::optional<std::string_view> requested;
        bool display;
        std::optional<DesktopChoice> expected;
    };
    // An unset or empty variable defers to the display, "virtual" wins either way, and "real"
    // fails without a display. Matching is case-sensitive, so "Real" fails even when a display is
    // present.
    Case const cases[] = {
        { std::nullopt, true, DesktopChoice::Presented },
        { std::nullopt, false, DesktopChoice::Virtual },
        { "", true, DesktopChoice::Presented },
        { "virtual", true, DesktopChoice::Virtual },
        { "virtual", false, DesktopChoice::Virtual },
        { "real", true, DesktopChoice::Presented },
        { "real", false, std::nullopt },
        { "Real", true, std::nullopt },
    };
    for (auto const& [requested, display, expected] : cases) {
        auto const chosen = choose_desktop(requested, display);
        // ASSERT ends the test at the first mismatch, so the dereference below never runs on an
        // error result.
        ASSERT_EQ(chosen.has_value(), expected.has_value()) << requested.value_or("(unset)") << ' ' << display;
        if (expected)
            EXPECT_EQ(*chosen, *expected);
    }
    // The wording of the error for "real" without a display is checked exactly.
    EXPECT_EQ(choose_desktop("real", false).error().message, "KESTO_DESKTOP=real needs an X display, and none could be opened (is DISPLAY set?)");
}

TEST(Startup, ClosingTheLastWindowEndsTheProgramWithZeroAndNoLine)
{
    desktop::VirtualDesktop desktop;
    // The close is queued before run_program starts, so it runs on the main thread inside the
    // program's own loop.
    once_a_window_is_open(desktop, [&](desktop::WindowHandle window) { desktop.click_close_box(window); });
    std::ostringstream errors;
    EXPECT_EQ(run_program(platform_with_runtime(desktop), errors), 0);
    EXPECT_EQ(errors.str(), "");
}

TEST(StartupFailure, EachFailureEndsWith101AndItsOneLine)
{
    // Builds the context normally and overrides the first window's URL only when the build
    // succeeded, so a failing build passes through unchanged.
    auto const with_window_url = [](config::WindowUrl url) -> ContextBuilder {
        return [url] {
            auto context = build_application_context();
            if (context)
                context->settings.app.windows.front().url = url;
            return context;
        };
    };
    using Kind = config::WindowUrl::Kind;
    struct Case {
        char const* name;
        ContextBuilder builder;
        // Runs on the main thread before the ready event.
        std::function<void()> first_task;
        std::function<std::unique_ptr<webview::Engine>(webview::MainThreadPoster)> make_engine;
        std::string line;
    };
    // Empty first_task and make_engine fields keep the defaults. A failing builder and a throwing
    // builder give the same panicked line, thrown engine or task errors appear with their message
    // under the running prefix, and bad URLs are reported as setup errors.
    Case const cases[] = {
        { "a context builder that fails", [] { return Result<ApplicationContext>(failure("no context")); }, {}, {},
            "the generated Kesto `Context` panicked during creation\n" },
        { "a context builder that throws", []() -> Result<ApplicationContext> { throw std::runtime_error("no context"); }, {}, {},
            "the generated Kesto `Context` panicked during creation\n" },
        { "an engine that throws while the application is built", build_application_context, {},
            [](webview::MainThreadPoster) -> std::unique_ptr<webview::Engine> { throw std::runtime_error("no engine"); },
            "error while running kesto application: no engine\n" },
        { "an exception that escapes the loop", build_application_context, [] { throw std::runtime_error("lost"); }, {},
            "error while running kesto application: lost\n" },
        { "an external window URL that does not parse", with_window_url({ Kind::External, "http://[bad" }), {}, {},
            "Failed to setup app: invalid window url: invalid URL\n" },
        { "a custom-scheme window URL that does not parse", with_window_url({ Kind::CustomProtocol, "kesto://a b" }), {}, {},
            "Failed to setup app: invalid window url: invalid URL\n" },
        { "an app path that cannot be joined", with_window_url({ Kind::App, "//[bad" }), {}, {},
            "Failed to setup app: invalid url: invalid URL\n" },
    };
    for (auto const& test_case : cases) {
        desktop::VirtualDesktop desktop;
        auto platform = platform_with_runtime(desktop);
        if (test_case.make_engine)
            platform.make_engine = test_case.make_engine;
        if (test_case.first_task)
            desktop.post_task([task = test_case.first_task] { task(); });
        std::ostringstream errors;
        EXPECT_EQ(run_program(std::move(platform), errors, test_case.builder), 101) << test_case.name;
        EXPECT_EQ(errors.str(), test_case.line) << test_case.name;
    }
}

TEST(StartupFailureDeathTest, AnExceptionOnAnotherThreadEndsTheProcessWith101)
{
    // The threadsafe style re-executes the test binary for the child, which suits a statement that
    // starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The anchored regex requires the handler's output to be exactly one line with this prefix and
    // the thrown message.
    EXPECT_EXIT(
        {
            end_with_101_on_uncaught_exceptions();
            std::thread([] { throw std::runtime_error("worker lost"); }).join();
        },
        ::testing::ExitedWithCode(101), "^error while running kesto application: worker lost\n$");
}

TEST(Startup, AutomationIsAskedForByExactlyTrue)
{
    struct Case {
        char const* value;
        bool requested;
    };
    // Only the exact string "true" requests automation. Null, empty, other letter case, numerals,
    // other words, padded strings and longer strings all do not.
    Case const cases[] = {
        { "true", true },
        { nullptr, false },
        { "", false },
        { "TRUE", false },
        { "True", false },
        { "1", false },
        { "yes", false },
        { " true", false },
        { "true ", false },
        { "truee", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(automation_requested(c.value), c.requested) << (c.value ? c.value : "(unset)");
}
