/*
 * Integration tests that run a whole application through a harness standing in for the desktop,
 * the web engine and the host, covering window setup, window creation, closing, cross-thread
 * calls, exit and recovery from engine failure. Each test builds its own ApplicationHarness.
 * start_and_set_up starts the application and runs setup so the configured windows exist, while
 * start alone stops before any window is made. Work the program posts to its loop runs only when
 * the test calls pump or pump_until, so checks that follow an action usually come after a pump.
 * Results are read back both from the shell's window records and from the simulated desktop and
 * pages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "ApplicationHarness.h"
#include "IsolatedHostEnvironment.h"
#include "TemporaryFolder.h"
#include "base/Utf.h"

using namespace kesto;
using test::ApplicationHarness;

namespace {

// Builds window settings that differ from the defaults only in the label, so each test sets just
// the fields it is about; whether the label is valid is decided later by create_window, not here.
config::WindowSettings window_settings(std::string label)
{
    config::WindowSettings settings;
    settings.label = std::move(label);
    return settings;
}

}

// Checks the configured main window as setup leaves it: its title, an 800×600 client area at the
// default DPI, shown and focused, a 32-pixel icon, and a page navigated once to the front-end
// address with scripting on and dev tools off.
TEST(Setup, OpensMainWithItsWebViewAtTheFrontEndLocation)
{
    ApplicationHarness harness;
    harness.start_and_set_up();

    ASSERT_EQ(harness.shell().window_labels(), std::vector<std::string> { "main" });
    auto handle = harness.window_handle("main");
    auto& desktop = harness.desktop();
    EXPECT_EQ(utf16_to_utf8(desktop.window_text(handle)), "Talvo Tour Management Platform");
    EXPECT_EQ(desktop.client_size(handle), (desktop::Size { 800, 600 }));
    EXPECT_TRUE(desktop.is_visible(handle));
    EXPECT_EQ(desktop.focused_window(), handle);
    ASSERT_TRUE(desktop.window_icon(handle));
    EXPECT_EQ(desktop.window_icon(handle)->width(), 32u);

    auto* page = harness.page("main");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->navigations(), std::vector<std::string> { "https://app.talvo.com/" });
    EXPECT_EQ(page->bounds(), (webview::Bounds { 0, 0, 800, 600, 1.0 }));
    // Two filters for local requests are registered on the page, and the comparison fixes their
    // order as well as their text.
    EXPECT_EQ(page->resource_filters(), (std::vector<std::string> { "http://kesto.localhost/*", "http://ipc.localhost/*" }));
    ASSERT_TRUE(page->settings().has_value());
    EXPECT_TRUE(page->settings()->script_enabled);
    EXPECT_FALSE(page->settings()->dev_tools_enabled);
    EXPECT_TRUE(page->settings()->non_client_region_support_enabled);

    // The host fills the client area, and the border window lies over it.
    auto const children = desktop.children(handle);
    // Exactly two children are expected, host first; a third child or a swapped order fails here
    // before the class names are read.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(desktop.class_name(children[0]), "KESTO_WEBVIEW_HOST");
    EXPECT_EQ(desktop.class_name(children[1]), "KESTO_DRAG_RESIZE_BORDERS");
    EXPECT_EQ(desktop.window_name(children[1]), "KESTO_DRAG_RESIZE_WINDOW");
    // The subclass is looked up by the id the shell installs it with, so a window subclassed under
    // any other id fails this check.
    EXPECT_TRUE(desktop.has_window_subclass(handle, 1025));
}

// At 144 DPI the scale against the 96-DPI base is 1.5, so the 800×600 logical size becomes
// 1200×900 physical pixels and the page bounds carry 1.5 as their scale factor.
TEST(Setup, TheClientAreaIsScaledByTheMonitorsDpi)
{
    ApplicationHarness::Options options;
    options.desktop.monitors[0].dpi = 144;
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    auto handle = harness.window_handle("main");
    EXPECT_EQ(harness.desktop().client_size(handle), (desktop::Size { 1200, 900 }));
    EXPECT_EQ(harness.page("main")->bounds().scale_factor, 1.5);
    // The frame lies around the client area at the same DPI.
    auto const outer = harness.desktop().window_rect(handle);
    EXPECT_GT(outer.width(), 1200);
    EXPECT_GT(outer.height(), 900);
}

// The shell records the data folder as a Windows path under the user's local application data,
// while the engine receives the same folder as it lies on the host under home/.local/share; both
// paths end in the application identifier, and the folder must already exist.
TEST(Setup, TheWebDataFolderIsNamedAfterTheIdentifier)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto* webview = harness.shell().webview("main");
    ASSERT_TRUE(webview && webview->data_folder);
    EXPECT_EQ(*webview->data_folder, "C:\\Users\\tester\\AppData\\Local\\com.talvo.tourmanagement");
    auto const& environments = harness.engine().environments_created();
    ASSERT_EQ(environments.size(), 1u);
    ASSERT_TRUE(environments[0].user_data_folder);
    EXPECT_EQ(environments[0].user_data_folder->string(), harness.home() + "/.local/share/com.talvo.tourmanagement");
    EXPECT_TRUE(std::filesystem::is_directory(*environments[0].user_data_folder));
    // The profile and the automation port file in it are the user's alone, and so is the
    // application-data folder the program made on the way.
    auto const mode = [](std::filesystem::path const& path) { return std::filesystem::status(path).permissions() & std::filesystem::perms::all; };
    // mode keeps only the permission bits, so owner_all means read, write and search for the owner
    // and nothing for group or others; the parent folder is held to the same rule.
    EXPECT_EQ(mode(*environments[0].user_data_folder), std::filesystem::perms::owner_all);
    EXPECT_EQ(mode(environments[0].user_data_folder->parent_path()), std::filesystem::perms::owner_all);
    // Every environment starts with these fixed browser arguments; a proxy appends its rule after
    // them, as the proxy test shows.
    EXPECT_EQ(environments[0].additional_browser_arguments, "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(environments[0].language, "en-US");
    EXPECT_FALSE(environments[0].browser_executable_folder.has_value());
}

// The environment's language comes from the host's UI locale: the isolated host is built over a
// temporary home, its locale is set to fi-FI before the harness starts, and the first environment
// must carry that value.
TEST(Setup, TheEnvironmentGetsTheUsersLanguage)
{
    test::TemporaryFolder home;
    ApplicationHarness::Options options;
    options.desktop.host_environment = test::isolated_host_environment(home.path().string(), "tester");
    options.desktop.host_environment->ui_locale_name = "fi-FI";
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    EXPECT_EQ(harness.engine().environments_created().at(0).language, "fi-FI");
}

// With the home cleared the folder has no host path, so it is left unset in three places alike:
// the webview record, its data context and the environment the engine received.
TEST(Setup, AFolderTheHostCannotPresentIsNotPassedNorRecorded)
{
    // The user is known, so the local application-data folder has a Windows path, but no
    // home tells where it lies on the host.
    test::TemporaryFolder home;
    ApplicationHarness::Options options;
    options.desktop.host_environment = test::isolated_host_environment(home.path().string(), "tester");
    options.desktop.host_environment->home.clear();
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    auto* webview = harness.shell().webview("main");
    ASSERT_NE(webview, nullptr);
    EXPECT_EQ(webview->data_folder, std::nullopt);
    EXPECT_EQ(webview->data_context->host_folder, std::nullopt);
    EXPECT_EQ(harness.engine().environments_created().at(0).user_data_folder, std::nullopt);
}

TEST(WindowCreation, TheProxyRuleNamesHostAndPort)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    struct Case {
        char const* proxy;
        char const* rule;
    };
    Case const cases[] = {
        { "http://proxy.corp", " --proxy-server=http://proxy.corp:80" },
        { "http://proxy.corp:3128", " --proxy-server=http://proxy.corp:3128" },
        { "https://proxy.corp", " --proxy-server=http://proxy.corp:443" },
        { "https://proxy.corp:80", " --proxy-server=http://proxy.corp:80" },
        { "socks5://127.0.0.1", " --proxy-server=socks5://127.0.0.1:1080" },
        { "socks5://127.0.0.1:9050", " --proxy-server=socks5://127.0.0.1:9050" },
        { "http://[::1]", " --proxy-server=http://[::1]:80" },
        // Any other scheme is spoken to as HTTP, on HTTP's port unless it has its own.
        { "ftp://proxy.corp", " --proxy-server=http://proxy.corp:21" },
        { "squid://proxy.corp", " --proxy-server=http://proxy.corp:80" },
    };
    // index gives each case a fresh label and data folder; it is incremented only in its second
    // use, so label and folder carry the same number.
    int index = 0;
    for (auto const& test_case : cases) {
        // Each window gets a data context of its own, so that the arguments are read again.
        auto settings = window_settings("proxied" + std::to_string(index));
        settings.data_directory = "proxied" + std::to_string(index++);
        settings.proxy_url = test_case.proxy;
        ASSERT_TRUE(harness.shell().create_window(settings).has_value()) << test_case.proxy;
        // back() is the environment made for this window, which exists only because the new data
        // folder forced a new data context.
        EXPECT_EQ(harness.engine().environments_created().back().additional_browser_arguments,
            std::string("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required") + test_case.rule)
            << test_case.proxy;
    }
}

// An extra entry copied from the main window, with create set to false, is added to the settings
// before setup; it must not be opened, leaving main as the only label.
TEST(Setup, AnEntryWhoseCreateFlagIsFalseIsNotOpened)
{
    ApplicationHarness::Options options;
    options.adjust_context = [](ApplicationContext& context) {
        auto extra = context.settings.app.windows.front();
        extra.label = "later";
        extra.create = false;
        context.settings.app.windows.push_back(extra);
    };
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    EXPECT_EQ(harness.shell().window_labels(), std::vector<std::string> { "main" });
}

// Each flag value runs in a fresh harness; the flag must reach both the first environment and
// main's data context, and must be false in both when automation is not requested.
TEST(Setup, AutomationMarksTheFirstDataContextOnlyWhenAsked)
{
    for (bool const requested : { false, true }) {
        ApplicationHarness::Options options;
        options.automation_requested = requested;
        ApplicationHarness harness(options);
        harness.start_and_set_up();
        EXPECT_EQ(harness.engine().environments_created().at(0).open_to_automation, requested);
        EXPECT_EQ(harness.shell().webview("main")->data_context->open_to_automation, requested);
    }
}

TEST(WindowCreation, ResolvesStartAddresses)
{
    struct Case {
        config::WindowUrl url;
        std::optional<std::string> base;
        bool https;
        std::string expected;
    };
    using Kind = config::WindowUrl::Kind;
    Case const cases[] = {
        { { Kind::App, "index.html" }, "https://app.talvo.com/", false, "https://app.talvo.com/" },
        { { Kind::App, "index.html" }, "https://app.talvo.com/root/", false, "https://app.talvo.com/root/" },
        { { Kind::App, "settings/profile.html" }, "https://app.talvo.com/", false, "https://app.talvo.com/settings/profile.html" },
        { { Kind::App, "../up.html" }, "https://app.talvo.com/a/b/", false, "https://app.talvo.com/a/up.html" },
        { { Kind::App, "index.html" }, std::nullopt, false, "http://kesto.localhost/" },
        { { Kind::App, "index.html" }, std::nullopt, true, "https://kesto.localhost/" },
        { { Kind::App, "page.html" }, std::nullopt, false, "http://kesto.localhost/page.html" },
        { { Kind::External, "https://example.org/x?y" }, "https://app.talvo.com/", false, "https://example.org/x?y" },
        { { Kind::CustomProtocol, "kesto://localhost/a" }, "https://app.talvo.com/", false, "kesto://localhost/a" },
        // Used unchanged, not rewritten to the parser's form.
        { { Kind::External, "HTTPS://Example.org/a/../b" }, "https://app.talvo.com/", false, "HTTPS://Example.org/a/../b" },
    };
    for (auto const& test_case : cases) {
        auto resolved = shell::Shell::resolve_start_url(test_case.url, test_case.base, test_case.https);
        // On failure the message shows the case's text together with the resolver's own error.
        ASSERT_TRUE(resolved.has_value()) << test_case.url.text << ": " << resolved.error().message;
        EXPECT_EQ(*resolved, test_case.expected) << test_case.url.text;
    }
    // An address that cannot be used fails: a window URL by its own text, an app path
    // by what joining gives.
    struct Failure {
        config::WindowUrl url;
        char const* message;
    };
    // External and custom-protocol URLs that do not parse are reported as invalid window url, and
    // an app path whose join gives an unusable address as invalid url; //[bad is read as a
    // network-path reference, so the join produces a bad host.
    Failure const failures[] = {
        { { Kind::External, "http://[bad" }, "invalid window url: invalid URL" },
        { { Kind::External, "https://" }, "invalid window url: invalid URL" },
        { { Kind::CustomProtocol, "kesto://a b" }, "invalid window url: invalid URL" },
        { { Kind::App, "//[bad" }, "invalid url: invalid URL" },
    };
    for (auto const& failure : failures) {
        auto const resolved = shell::Shell::resolve_start_url(failure.url, "https://app.talvo.com/", false);
        ASSERT_FALSE(resolved.has_value()) << failure.url.text;
        EXPECT_EQ(resolved.error().message, failure.message) << failure.url.text;
    }
}

// A duplicate label and labels with a space, dot, tab or semicolon are refused with fixed
// messages, while a label using / : - _ and a label outside ASCII are accepted, leaving three
// windows counting main.
TEST(WindowCreation, RefusesBadAndDuplicateLabels)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto& shell = harness.shell();

    EXPECT_EQ(shell.create_window(window_settings("main")).error().message, "a window with label `main` already exists");
    for (char const* label : { "a b", "a.b", "tab\t", "semi;colon" })
        EXPECT_EQ(shell.create_window(window_settings(label)).error().message, "runtime error: Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.") << label;
    for (char const* label : { "a/b:c-d_e", "\xD0\xBE\xD0\xBA\xD0\xBD\xD0\xBE" })
        EXPECT_TRUE(shell.create_window(window_settings(label)).has_value()) << label;
    EXPECT_EQ(shell.window_labels().size(), 3u);
}

TEST(WindowCreation, RefusesADataFolderThatClimbsOut)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    for (char const* folder : { "..", "../elsewhere", "a\\..\\..\\b", "a/../b" }) {
        auto settings = window_settings("climber");
        settings.data_directory = folder;
        auto created = harness.shell().create_window(settings);
        ASSERT_FALSE(created.has_value()) << folder;
        EXPECT_EQ(created.error().message, "cannot traverse directory, rewrite the path without the use of `../`");
        EXPECT_EQ(harness.shell().window("climber"), nullptr) << "nothing half-made stays";
    }
}

// Windows without a data_directory share one data context and one environment, and that context
// lists every webview label using it; naming a folder makes a second context and a second
// environment.
TEST(WindowCreation, TwoWindowsWithOneFolderShareOneDataContext)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().create_window(window_settings("second")).has_value());
    auto* first = harness.shell().webview("main");
    auto* second = harness.shell().webview("second");
    EXPECT_EQ(first->data_context, second->data_context);
    EXPECT_EQ(harness.engine().environments_created().size(), 1u);
    EXPECT_EQ(first->data_context->webview_labels, (std::set<std::string> { "main", "second" }));

    auto other = window_settings("third");
    other.data_directory = "Other";
    ASSERT_TRUE(harness.shell().create_window(other).has_value());
    EXPECT_NE(harness.shell().webview("third")->data_context, first->data_context);
    EXPECT_EQ(harness.engine().environments_created().size(), 2u);
}

// The default icon is given a pixel buffer whose length does not fit its stated 32×32 size; setup
// then records a failure and no window is left.
TEST(WindowCreation, AMalformedDefaultIconFailsTheCreation)
{
    ApplicationHarness::Options options;
    options.adjust_context = [](ApplicationContext& context) {
        context.default_icon = std::make_shared<Image const>(Image::unchecked(std::vector<uint8_t>(4095), 32, 32));
    };
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    ASSERT_TRUE(harness.application().setup_failure().has_value());
    EXPECT_TRUE(harness.shell().window_labels().empty());
}

// With no close listener, a click on the close box destroys main, which ends the loop; the exit
// code is 0 and no engine environment is still alive.
TEST(Lifecycle, ClosingMainWithoutAListenerDestroysItAndEndsTheLoopWithZero)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    harness.desktop().click_close_box(harness.window_handle("main"));
    EXPECT_TRUE(harness.pump_until([&] { return harness.loop_ended(); }));
    EXPECT_TRUE(harness.shell().window_labels().empty());
    EXPECT_EQ(harness.desktop().exit_code(), 0);
    EXPECT_EQ(harness.engine().live_environment_count(), 0u);
}

// A close-requested listener keeps the window open only when it targets the window itself, through
// window or webview_window; any(), a webview target or another window's label does not. Each case
// uses a fresh harness, so a window destroyed in one case cannot affect the next.
TEST(Lifecycle, APageListenerAimedAtTheWindowKeepsItOpen)
{
    using bridge::ListenerTarget;
    struct Case {
        ListenerTarget target;
        bool stays_open;
    };
    Case const cases[] = {
        { ListenerTarget::window("main"), true },
        { ListenerTarget::webview_window("main"), true },
        { ListenerTarget::any(), false },
        { ListenerTarget::webview("main"), false },
        { ListenerTarget::window("other"), false },
    };
    for (auto const& test_case : cases) {
        ApplicationHarness harness;
        harness.start_and_set_up();
        auto& listeners = harness.application().listeners();
        listeners.add("main", "kesto://close-requested", { listeners.next_event_id(), test_case.target });
        harness.desktop().click_close_box(harness.window_handle("main"));
        harness.pump();
        harness.pump();
        EXPECT_EQ(!harness.loop_ended(), test_case.stays_open) << to_json_text(test_case.target.to_json());
        EXPECT_EQ(harness.shell().window("main") != nullptr, test_case.stays_open);
    }
}

// request_close returns true yet leaves the window in place; it is gone only once the loop has
// been pumped, here until the loop ends, since main is the last window.
TEST(Lifecycle, CloseAskedOnTheMainThreadTakesEffectOnALaterTurn)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    ASSERT_TRUE(harness.shell().request_close("main"));
    EXPECT_NE(harness.shell().window("main"), nullptr) << "the call returns before the window is gone";
    harness.pump_until([&] { return harness.loop_ended(); });
    EXPECT_EQ(harness.shell().window("main"), nullptr);
}

// A listener aimed at main stops the close-box click, so main is still there after one pump;
// request_destroy then removes it regardless, and the loop ends with exit code 0.
TEST(Lifecycle, DestroyAskedWhileAListenerPreventsCloseStillDestroys)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto& listeners = harness.application().listeners();
    listeners.add("main", "kesto://close-requested", { listeners.next_event_id(), bridge::ListenerTarget::window("main") });
    harness.desktop().click_close_box(harness.window_handle("main"));
    harness.pump();
    ASSERT_NE(harness.shell().window("main"), nullptr);
    harness.shell().request_destroy("main");
    EXPECT_TRUE(harness.pump_until([&] { return harness.loop_ended(); }));
    EXPECT_EQ(harness.desktop().exit_code(), 0);
}

// run is called from another thread after the loop has ended; it returns the send error instead of
// blocking.
TEST(Lifecycle, SendingToTheLoopAfterItEndedGivesTheFixedErrors)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    harness.desktop().click_close_box(harness.window_handle("main"));
    harness.pump_until([&] { return harness.loop_ended(); });

    // result starts as a value, so has_value being false can only come from run.
    Result<int> result = 0;
    std::thread worker([&] { result = harness.shell().main_thread().run([] { return 1; }); });
    worker.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "failed to send message to the webview");
}

TEST(Lifecycle, ARequestDroppedByTheEndingLoopGivesTheReceiveError)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    harness.pump();
    // queued is the count before the worker posts its request. The test then waits, up to ten
    // seconds, for the count to rise, which shows the request is queued, and posts quit so the
    // loop ends with it still undispatched; run then gives the receive error rather than the send
    // error.
    size_t const queued = harness.desktop().queued_count();
    Result<int> result = 0;
    std::thread worker([&] {
        result = harness.shell().main_thread().run([&] { return 1; });
    });
    // Once the request is in the queue, the loop ends without dispatching it.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (harness.desktop().queued_count() == queued && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT(harness.desktop().queued_count(), queued);
    harness.desktop().post_quit(0);
    worker.join();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "failed to receive message from webview");
}

// run blocks the worker until the main thread, driven here by pump_until, runs the closure and
// hands back its value.
TEST(Lifecycle, AWorkerReachesTheMainThreadAndGetsItsAnswer)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    // done is atomic because the worker writes it while the pump loop reads it on this thread.
    std::atomic<bool> done { false };
    Result<desktop::Size> size = desktop::Size {};
    std::thread worker([&] {
        size = harness.shell().main_thread().run([&] { return harness.desktop().client_size(harness.window_handle("main")); });
        done = true;
    });
    harness.pump_until([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (desktop::Size { 800, 600 }));
}

// A page's request for a pop-up creates no window, no page and no external open, and navigating
// the page to another origin is allowed. When the page closes itself, only the webview and its
// host window go; the window record and native window stay, and the loop keeps running.
TEST(WebviewHandlers, APopUpOpensNothingAndClosingItselfKeepsTheWindow)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto* page = harness.page("main");
    page->open_popup("https://elsewhere.example/");
    EXPECT_EQ(harness.shell().window_labels().size(), 1u);
    EXPECT_EQ(harness.engine().pages().size(), 1u);
    EXPECT_TRUE(harness.desktop().opened_targets().empty());

    page->navigate_self("https://other-origin.example/");
    EXPECT_EQ(page->current_url(), "https://other-origin.example/");

    // The host handle is read before close_self so it can still be checked once that host window
    // is destroyed.
    auto const host = page->host_window();
    page->close_self();
    harness.pump();
    EXPECT_EQ(harness.shell().webview("main"), nullptr);
    EXPECT_FALSE(harness.desktop().is_window(host));
    ASSERT_NE(harness.shell().window("main"), nullptr);
    EXPECT_TRUE(harness.desktop().is_window(harness.window_handle("main")));
    EXPECT_FALSE(harness.loop_ended());
}

// A user resize of the client area reaches, after one pump, both the page bounds and every child
// window, the host and the border alike.
TEST(WebviewHandlers, TheHostFollowsTheWindowsClientArea)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto handle = harness.window_handle("main");
    harness.desktop().user_resize_client(handle, { 1000, 700 });
    harness.pump();
    EXPECT_EQ(harness.page("main")->bounds(), (webview::Bounds { 0, 0, 1000, 700, 1.0 }));
    auto const children = harness.desktop().children(handle);
    ASSERT_EQ(children.size(), 2u) << "the host and the border window";
    for (auto child : children)
        EXPECT_EQ(harness.desktop().client_size(child), (desktop::Size { 1000, 700 })) << harness.desktop().class_name(child);
}

// start alone registers the command sets in the listed order, with no tray set, and creates no
// window, because setup waits for the ready event.
TEST(Setup, CommandSetsAreRegisteredInTheirFixedOrder)
{
    ApplicationHarness harness;
    harness.start();
    EXPECT_EQ(harness.application().command_sets().plugin_names(),
        (std::vector<std::string> { "path", "event", "window", "webview", "app", "resources", "image", "menu", "__KESTO_CHANNEL__" }));
    EXPECT_EQ(harness.application().command_sets().find("tray"), nullptr);
    EXPECT_FALSE(harness.application().setup_done()) << "windows wait for the ready event";
    EXPECT_TRUE(harness.shell().window_labels().empty());
}

TEST(Exit, WorkerTasksStillRunningDoNotHoldTheExitAndQueuedOnesAreDropped)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    // More handlers than workers, each waiting to be released: some run, the rest queue.
    std::promise<void> release;
    // Each task blocks on this shared future for up to 30 seconds, so none can finish before
    // release is set.
    std::shared_future<void> const released = release.get_future().share();
    std::atomic<size_t> started { 0 };
    std::atomic<size_t> finished { 0 };
    // With 8 hardware threads this spawns 2×8+2 = 18 tasks; when hardware_concurrency reports 0,
    // max gives 2, so 6 tasks.
    size_t const spawned = 2 * std::max(2u, std::thread::hardware_concurrency()) + 2;
    for (size_t i = 0; i < spawned; ++i) {
        // released is captured by value, so each task holds its own copy of the shared future,
        // while the counters are shared by reference.
        harness.application().workers().spawn([&, released] {
            ++started;
            released.wait_for(std::chrono::seconds(30));
            ++finished;
        });
    }

    harness.desktop().click_close_box(harness.window_handle("main"));
    // run returns 0 while every task is still blocked, so none has finished yet.
    EXPECT_EQ(harness.application().run(), 0);
    EXPECT_EQ(finished.load(), 0u) << "the exit waited for the running handlers";

    // Releasing lets the running tasks finish; ran is read right after and wait_idle waits for the
    // pool to go idle. finished equal to ran means no task that had not started by then ran later,
    // and ran below spawned shows that queued tasks were dropped.
    release.set_value();
    size_t const ran = started.load();
    harness.application().workers().wait_idle();
    EXPECT_EQ(finished.load(), ran);
    EXPECT_LT(ran, spawned) << "queued handlers ran after the exit";
}

// The page's scripts, filters and bounds are saved before it navigates deeper and fails. The
// recreated page must be loaded once at that last address with the same scripts, filters and
// bounds, while the window list is unchanged and no run failure is set.
TEST(EngineFailure, TheWebViewIsRecreatedAtTheAddressItShowed)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto* page = harness.page("main");
    ASSERT_NE(page, nullptr);
    auto const scripts = page->document_scripts();
    auto const filters = page->resource_filters();
    auto const bounds = page->bounds();
    page->navigate_self("https://app.talvo.com/tours/12");
    page->crash("the browser process has ended");

    // The condition needs a page under main that is present and not closed, so the page that
    // failed does not satisfy it.
    ASSERT_TRUE(harness.pump_until([&] {
        auto* current = harness.page("main");
        return current && !current->closed();
    }));
    auto* recreated = harness.page("main");
    EXPECT_EQ(recreated->navigations(), std::vector<std::string> { "https://app.talvo.com/tours/12" });
    EXPECT_EQ(recreated->document_scripts(), scripts);
    EXPECT_EQ(recreated->resource_filters(), filters);
    EXPECT_EQ(recreated->bounds(), bounds);
    // The window and the web view stay what they were: pages hear of no new one.
    EXPECT_EQ(harness.shell().window_labels(), std::vector<std::string> { "main" });
    EXPECT_FALSE(harness.loop_ended());
    EXPECT_EQ(harness.application().run_failure(), std::nullopt);

    // A second failure within the minute ends the program.
    recreated->crash("the browser process has ended");
    ASSERT_TRUE(harness.pump_until([&] { return harness.loop_ended(); }));
    // The loop ends with 101 rather than 0, and the run failure text names the webview and the
    // cause and says it came again within a minute.
    EXPECT_EQ(harness.desktop().exit_code(), 101);
    EXPECT_EQ(harness.application().run_failure(), "webview `main` failed: the browser process has ended, again within a minute");
}

TEST(EngineFailure, AFailureAMinuteAfterTheLastIsRecoveredAgain)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    harness.page("main")->crash("the browser process has ended");
    auto const recreated = [&] {
        auto* current = harness.page("main");
        return current && !current->closed();
    };
    ASSERT_TRUE(harness.pump_until(recreated));

    // The last failure is made older than the minute the program allows between two.
    auto& last_failure = harness.shell().webview("main")->last_failure;
    // last_failure is set by the first recovery; moving it back 61 seconds, one past 60, puts the
    // next failure outside the minute, so it is recovered like the first.
    ASSERT_TRUE(last_failure.has_value());
    *last_failure -= std::chrono::seconds(61);
    harness.page("main")->crash("the browser process has ended");
    ASSERT_TRUE(harness.pump_until(recreated));
    EXPECT_FALSE(harness.loop_ended());
    EXPECT_EQ(harness.application().run_failure(), std::nullopt);
}

// Each case changes some settings on a fresh window labelled created, and its check reads the
// result from the desktop and the shell's record after one pump; the defaults case fixes what an
// untouched window has.
TEST(WindowCreation, EverySettingIsAppliedAtCreation)
{
    using desktop::Size;
    struct Case {
        char const* name;
        std::function<void(config::WindowSettings&)> set;
        std::function<void(ApplicationHarness&, desktop::WindowHandle)> check;
    };
    // The primary monitor is 1920×1080 with a 40-pixel task bar; "main" has the focus.
    Case const cases[] = {
        { "fullscreen", [](auto& s) { s.fullscreen = true; s.maximized = true; },
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                auto& desktop = harness.desktop();
                // Full screen covers the whole 1920×1080 monitor, task bar area included, without
                // a caption, and the maximized flag set beside it is dropped.
                EXPECT_EQ(desktop.window_rect(handle), (desktop::Rect { 0, 0, 1920, 1080 }));
                EXPECT_EQ(desktop.client_size(handle), (Size { 1920, 1080 }));
                EXPECT_FALSE(desktop.window_style(handle) & desktop::style::CAPTION);
                EXPECT_FALSE(desktop.is_maximized(handle)) << "full screen, not maximized as well";
                auto const* record = harness.shell().window("created");
                EXPECT_TRUE(record->state.fullscreen);
                EXPECT_FALSE(record->state.maximized);
            } },
        { "focus false", [](auto& s) { s.focus = false; },
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                EXPECT_TRUE(harness.desktop().is_visible(handle));
                // With focus false the new window is shown, but main keeps the focus and the
                // record says the new one is not focused.
                EXPECT_EQ(harness.desktop().focused_window(), harness.window_handle("main"));
                EXPECT_FALSE(harness.shell().window("created")->state.focused);
            } },
        { "focusable false", [](auto& s) { s.focusable = false; },
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                auto& desktop = harness.desktop();
                EXPECT_TRUE(desktop.is_visible(handle));
                // NO_ACTIVATE keeps a user click from moving the focus away from main.
                EXPECT_TRUE(desktop.window_extended_style(handle) & desktop::extended_style::NO_ACTIVATE);
                desktop.user_focus(handle);
                harness.pump();
                EXPECT_EQ(desktop.focused_window(), harness.window_handle("main")) << "a click does not activate it";
            } },
        { "focus true", [](auto&) {},
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                EXPECT_EQ(harness.desktop().focused_window(), handle);
                EXPECT_TRUE(harness.shell().window("created")->state.focused);
            } },
        { "size limits", [](auto& s) { s.width = 100; s.height = 900; s.min_width = 300; s.max_height = 400; },
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                auto& desktop = harness.desktop();
                // The asked width of 100 is raised to the minimum 300 and the asked height of 900
                // lowered to the maximum 400.
                EXPECT_EQ(desktop.client_size(handle), (Size { 300, 400 })) << "the first size lies within the limits";
                auto const outer = desktop.window_rect(handle);
                auto const limits = desktop.size_limits(handle);
                ASSERT_TRUE(limits.minimum && limits.maximum);
                // Limits are kept as outer sizes, so they match the frame, not the client 300 and
                // 400; an unset maximum width is INT32_MAX.
                EXPECT_EQ(limits.minimum->width, outer.width());
                EXPECT_EQ(limits.maximum->height, outer.height());
                EXPECT_EQ(limits.maximum->width, INT32_MAX);
                // The user's sizing stays within them.
                desktop.user_resize_client(handle, { 50, 2000 });
                harness.pump();
                EXPECT_EQ(desktop.client_size(handle), (Size { 300, 400 }));
                desktop.user_resize_client(handle, { 500, 350 });
                harness.pump();
                EXPECT_EQ(desktop.client_size(handle), (Size { 500, 350 }));
            } },
        { "always on bottom, content protected, no shadow", [](auto& s) { s.always_on_bottom = true; s.content_protected = true; s.shadow = false; s.decorations = false; },
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                EXPECT_TRUE(harness.desktop().is_always_on_bottom(handle));
                EXPECT_TRUE(harness.desktop().is_content_protected(handle));
                EXPECT_FALSE(harness.desktop().has_shadow(handle));
            } },
        { "defaults", [](auto&) {},
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                EXPECT_FALSE(harness.desktop().is_always_on_bottom(handle));
                EXPECT_FALSE(harness.desktop().is_content_protected(handle));
                EXPECT_TRUE(harness.desktop().has_shadow(handle));
                // By default a window has no owner and empty size limits.
                EXPECT_EQ(harness.desktop().owner(handle), desktop::NO_WINDOW);
                EXPECT_EQ(harness.desktop().size_limits(handle), desktop::SizeLimits {});
            } },
        { "parent", [](auto& s) { s.parent = "main"; },
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                EXPECT_EQ(harness.desktop().owner(handle), harness.window_handle("main"));
                // An owned window goes with its owner.
                harness.desktop().destroy_window(harness.window_handle("main"));
                EXPECT_FALSE(harness.desktop().is_window(handle));
            } },
        { "prevent overflow", [](auto& s) { s.x = 1800; s.y = 900; s.width = 400; s.height = 300; s.prevent_overflow = config::PreventOverflowMargin { 20, 10 }; },
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                auto const rect = harness.desktop().window_rect(handle);
                // The window asked for overruns the monitor and is moved back: its right edge
                // lands at 1920−20 = 1900 and its bottom at 1080−40 for the task bar −10 = 1030,
                // while the client size stays 400×300.
                EXPECT_EQ(rect.right, 1900);
                EXPECT_EQ(rect.bottom, 1030);
                EXPECT_EQ(harness.desktop().client_size(handle), (Size { 400, 300 }));
            } },
        { "prevent overflow, too large", [](auto& s) { s.width = 3000; s.height = 2000; s.prevent_overflow = true; },
            [](ApplicationHarness& harness, desktop::WindowHandle handle) {
                // A window larger than the work area is shrunk to it at the origin: 1920 wide and
                // 1080−40 = 1040 high, with no margin since prevent_overflow is only true.
                EXPECT_EQ(harness.desktop().window_rect(handle), (desktop::Rect { 0, 0, 1920, 1040 }));
            } },
    };
    for (auto const& test_case : cases) {
        // SCOPED_TRACE adds the case name to every failure raised inside the set and check
        // lambdas.
        SCOPED_TRACE(test_case.name);
        ApplicationHarness harness;
        harness.start_and_set_up();
        auto settings = window_settings("created");
        test_case.set(settings);
        auto const created = harness.shell().create_window(settings);
        ASSERT_TRUE(created.has_value()) << created.error().message;
        harness.pump();
        test_case.check(harness, harness.window_handle("created"));
    }
}

// A parent label with no window fails the creation with a runtime error and leaves no record under
// the new label.
TEST(WindowCreation, AParentThatDoesNotExistFailsTheCreation)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    auto settings = window_settings("orphan");
    settings.parent = "nobody";
    auto const created = harness.shell().create_window(settings);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().message, "runtime error: no window with label `nobody` to own the window");
    EXPECT_EQ(harness.shell().window("orphan"), nullptr);
}

TEST(WindowCreation, StateQueriesOfAFullScreenWindowTellTheTruth)
{
    ApplicationHarness::Options options;
    options.adjust_context = [](ApplicationContext& context) { context.settings.app.windows.front().fullscreen = true; };
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    // Through the transport, as the page asks.
    EXPECT_EQ(harness.invoke("main", "plugin:window|is_fullscreen").text(), "true");
    // In full screen the inner size reported to the page is the whole 1920×1080 monitor, and the
    // window is not reported as maximized.
    EXPECT_EQ(harness.invoke("main", "plugin:window|inner_size").text(), R"({"width":1920,"height":1080})");
    EXPECT_EQ(harness.invoke("main", "plugin:window|is_maximized").text(), "false");
}
