#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "DesktopChoice.h"
#include "Startup.h"
#include "base/Z85.h"
#include "shell/desktop/VirtualDesktop.h"
#include "shell/webview/scripted/ScriptedEngine.h"

using namespace kesto;

namespace {

Platform platform_without_runtime(desktop::VirtualDesktop& desktop)
{
    return Platform {
        .desktop = desktop,
        .make_engine = [](webview::MainThreadPoster poster) -> std::unique_ptr<webview::Engine> {
            return std::make_unique<webview::ScriptedEngine>(std::move(poster), std::nullopt);
        },
    };
}

}

TEST(InvokeKey, TwentyZ85CharactersAndFreshOnEveryStart)
{
    std::set<std::string> keys;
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
    EXPECT_EQ(context->default_icon->rgba().size(), 4096u);
}

TEST(StartupFailure, NoRuntimeShowsTheDialogThenExits101WithOneLine)
{
    desktop::VirtualDesktop desktop;
    std::ostringstream errors;
    int const exit_code = run_program(platform_without_runtime(desktop), errors);

    EXPECT_EQ(exit_code, 101);
    EXPECT_EQ(errors.str(), "Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\n");

    ASSERT_EQ(desktop.shown_dialogs().size(), 1u);
    auto const& dialog = desktop.shown_dialogs().front().dialog;
    EXPECT_EQ(dialog.window_title, "Error");
    EXPECT_EQ(dialog.icon, desktop::TaskDialogIcon::Error);
    EXPECT_FALSE(dialog.main_instruction.has_value());
    EXPECT_EQ(dialog.content.size(), 312u);
    EXPECT_TRUE(dialog.content.starts_with("Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <a href=\""));
    EXPECT_TRUE(dialog.content.ends_with("</a>\n\nYou may have it installed on another user account, but it is not available for this one.\n"));
    EXPECT_TRUE(dialog.ok_button);
    EXPECT_TRUE(dialog.hyperlinks_enabled);
    EXPECT_TRUE(dialog.allow_cancellation);
}

TEST(StartupFailure, TheDialogsHyperlinkOpensItsTargetInTheDefaultBrowser)
{
    desktop::VirtualDesktop desktop;
    desktop.answer_next_dialog(desktop::DialogResult::Ok, true);
    std::ostringstream errors;
    EXPECT_EQ(run_program(platform_without_runtime(desktop), errors), 101);
    ASSERT_EQ(desktop.opened_targets().size(), 1u);
    EXPECT_TRUE(desktop.opened_targets().front().starts_with("https://"));
    EXPECT_NE(desktop.shown_dialogs().front().dialog.content.find("href=\"" + desktop.opened_targets().front() + "\""), std::string::npos);
}

TEST(StartupFailure, AnEngineThatCannotBeMadeFailsTheBuild)
{
    desktop::VirtualDesktop desktop;
    std::ostringstream errors;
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
        ASSERT_EQ(chosen.has_value(), expected.has_value()) << requested.value_or("(unset)") << ' ' << display;
        if (expected)
            EXPECT_EQ(*chosen, *expected);
    }
    EXPECT_EQ(choose_desktop("real", false).error().message, "KESTO_DESKTOP=real needs an X display, and none could be opened (is DISPLAY set?)");
}
