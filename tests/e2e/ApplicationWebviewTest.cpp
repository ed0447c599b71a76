/*
 * End-to-end tests that run the whole application against a local test server and check what its
 * web views do. SharedApplication tests reuse one running application and its "main" web view:
 * they open pages with open_page, act through execute, and read back through evaluate and
 * wait_until. OwnApplication tests start an application of their own, often with adjusted Options,
 * to check start-up, closing, storage across runs, two windows and the automation endpoint. Each
 * test advances the application's loop itself, through pump, pump_until or wait_until, before it
 * checks the shell's labels, the desktop's top-level windows or the page's own location and
 * globals.
 */
#include "ApplicationFixture.h"

#include "TemporaryFolder.h"

using namespace kesto;
using namespace kesto::test;

TEST_F(SharedApplication, PopUpsOpenNothing)
{
    ASSERT_TRUE(open_page("/opener.html", R"(<!doctype html><a id="blank" target="_blank" href="/popup.html">new</a>)"));
    server().serve("/popup.html", "<!doctype html><title>pop-up</title>");
    // Taken before any pop-up is tried, so the last check compares the desktop's windows with
    // exactly what existed before.
    auto const windows_before = app().desktop().top_level_windows();

    // A link with a target first, then a scripted pop-up: once the browser has closed the
    // second, it has dealt with the first as well.
    ASSERT_TRUE(app().execute("main", "document.getElementById('blank').click()").has_value());
    // The trailing "; 0" makes the script's completion value a plain number rather than the Window
    // object or null that window.open gives.
    ASSERT_TRUE(app().execute("main", "window.popup = window.open('/popup.html', 'other'); 0").has_value());
    // Either outcome counts as done: null for a pop-up refused outright, or a window object that
    // has since been closed.
    EXPECT_TRUE(app().wait_until("main", "window.popup === null || window.popup.closed"));
    // One more turn of the loop lets the shell handle whatever the browser did for the pop-ups
    // before the labels are read.
    app().pump();

    EXPECT_EQ(app().shell().webview_labels(), std::vector<std::string> { "main" });
    EXPECT_EQ(app().shell().window_labels(), std::vector<std::string> { "main" });
    EXPECT_EQ(app().desktop().top_level_windows(), windows_before);
    // The main web view is still on its own page, so neither the link nor window.open navigated it
    // in place.
    EXPECT_EQ(app().evaluate("main", "location.pathname"), Json("/opener.html"));
}

// A page the shell opens is the first of the web view's history, whatever was shown
// before it; the history the page builds on top works as ever.
TEST_F(SharedApplication, BackFromThePageTheShellOpenedGoesNowhere)
{
    ASSERT_TRUE(open_page("/before.html", "<!doctype html><title>before</title>"));
    ASSERT_TRUE(open_page("/first.html", "<!doctype html><title>first</title>"));
    // /before.html was shown first, yet the length is 1: the shell's navigation to /first.html
    // starts the history anew.
    EXPECT_TRUE(app().wait_until("main", "history.length === 1"));
    // pushState adds an entry inside the same document, so the length goes from 1 to 2.
    ASSERT_EQ(app().evaluate("main", "(history.pushState({}, '', '#two'), history.length)"), Json(2));
    ASSERT_TRUE(app().execute("main", "history.back()").has_value());
    ASSERT_TRUE(app().wait_until("main", "location.hash === ''"));
    // The flag lives on the current window object, so it survives only if the second back does not
    // load another document.
    ASSERT_TRUE(app().execute("main", "window.stayed = true; history.back()").has_value());
    // The predicate never holds, so this turns the loop for the full second and gives a stray
    // navigation time to happen.
    app().pump_until([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(app().evaluate("main", "[location.pathname, window.stayed]"), (Json { "/first.html", true }));
}

TEST_F(SharedApplication, NavigationToAnotherOriginProceedsAndKeepsTheBridge)
{
    ASSERT_TRUE(open_page("/start.html", "<!doctype html><title>start</title>"));
    // The script records the bridge object's type as soon as the new document runs its own code,
    // so "object" shows the bridge was there before the page's scripts.
    server().serve("/elsewhere.html", "<!doctype html><script>window.bridgeFirst = typeof window.__KESTO_INTERNALS__;</script>");
    // The same server under the host name localhost, which is the other origin the test navigates
    // to.
    std::string const elsewhere = server().origin("localhost") + "elsewhere.html";
    ASSERT_TRUE(app().execute("main", "location.href = " + to_json_text(Json(elsewhere))).has_value());
    // Waits for both the address and a complete document, so the value recorded by the page's
    // script is in place.
    ASSERT_TRUE(app().wait_until("main", "location.href === " + to_json_text(Json(elsewhere)) + " && document.readyState === 'complete'"));
    EXPECT_EQ(app().evaluate("main", "window.bridgeFirst"), Json("object"));
}

TEST_F(SharedApplication, ADroppedFileReachesThePageAndDoesNotNavigate)
{
    // The page subscribes to the drag-drop event for window "main"; transformCallback gives the
    // value the listen command takes as its handler, and each event's payload is pushed onto
    // window.drops.
    ASSERT_TRUE(open_page("/drop.html", R"(<!doctype html><script>
        window.drops = [];
        const internals = window.__KESTO_INTERNALS__;
        const handler = internals.transformCallback((event) => window.drops.push(event.payload));
        window.listening = internals.invoke('plugin:event|listen', { event: 'kesto://drag-drop', target: { kind: 'Window', label: 'main' }, handler });
        </script>)"));
    // Checked before the drop, so a failed listen shows here and not later as a missing event.
    ASSERT_TRUE(app().evaluate("main", "window.listening").has_value());
    // Marks the current document; a navigation caused by the drop would start a new window object
    // without it.
    ASSERT_TRUE(app().execute("main", "window.sameDocument = true").has_value());

    std::vector<std::string> const paths { R"(C:\tours\plan.pdf)", R"(Z:\home\tester\notes.txt)" };
    app().drop_files("main", paths, { 12, 22 });
    ASSERT_TRUE(app().wait_until("main", "window.drops.length > 0"));
    auto const drops = app().evaluate("main", "window.drops");
    ASSERT_TRUE(drops.has_value()) << drops.error().message;
    // One drop of two files must arrive as a single event whose payload holds both paths.
    ASSERT_EQ(drops->size(), 1u) << drops->dump();
    EXPECT_EQ((*drops)[0]["paths"], Json(paths));
    // The drop position 12, 22 comes back as the floating-point numbers 12.0 and 22.0.
    EXPECT_EQ((*drops)[0]["position"], (Json { { "x", 12.0 }, { "y", 22.0 } }));

    EXPECT_EQ(app().evaluate("main", "[location.pathname, window.sameDocument === true]"), (Json { "/drop.html", true }));
}


TEST_F(OwnApplication, TheLoopGoesOnWhileTheBrowserStarts)
{
    ChromiumApplication::Options options;
    options.frontend_url = server().origin();
    ChromiumApplication own(options);
    // start returns before the browser is up; everything after it runs on the application's own
    // loop.
    own.start();
    // Queued right behind the ready event: it runs while the browser starts, before the
    // window exists, instead of waiting for the whole start.
    std::optional<bool> window_existed;
    // The task records whether the shell already knows a "main" window at the moment it runs.
    own.desktop().post_task([&] { window_existed = own.shell().window("main") != nullptr; });
    ASSERT_TRUE(own.pump_until([&] { return window_existed.has_value(); }, ChromiumApplication::DEFAULT_TIMEOUT));
    EXPECT_FALSE(*window_existed);

    // Only after the task has run does the test wait for setup to finish, and then require that it
    // did not fail.
    ASSERT_TRUE(own.pump_until([&] { return own.application().setup_done(); }, ChromiumApplication::DEFAULT_TIMEOUT));
    ASSERT_FALSE(own.application().setup_failure());
    ASSERT_TRUE(own.wait_until("main", "document.readyState === 'complete' && location.href !== 'about:blank'"));
    // A real command answered through the bridge shows that the page and the native side are
    // connected.
    EXPECT_EQ(own.evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:app|version')"), Json("0.1.0"));
}

TEST_F(OwnApplication, WindowCloseRemovesTheWebViewAndKeepsTheWindow)
{
    auto own = start_own_application();
    ASSERT_TRUE(own);
    auto const handle = own->window_handle("main");
    // The web view's host window and the top-level window differ: the close must destroy the host
    // and leave the top-level window.
    auto const host = own->shell().webview("main")->host_window;
    // Deferred with setTimeout so that execute gets its result back before the page closes itself.
    ASSERT_TRUE(own->execute("main", "setTimeout(() => window.close(), 0)").has_value());
    ASSERT_TRUE(own->pump_until([&] { return own->shell().webview("main") == nullptr; }, ChromiumApplication::DEFAULT_TIMEOUT));

    EXPECT_FALSE(own->loop_ended());
    EXPECT_EQ(own->shell().window_labels(), std::vector<std::string> { "main" });
    EXPECT_TRUE(own->desktop().is_window(handle));
    EXPECT_FALSE(own->desktop().is_window(host));
}

TEST_F(OwnApplication, StorageWrittenInOneRunIsReadInTheNext)
{
    // A fresh home folder, so the second run can only find what the first one wrote.
    TemporaryFolder home("kesto-home-");
    ChromiumApplication::Options options;
    options.home = home.path();
    {
        // The first application ends with this block, before the second one starts on the same
        // home.
        auto first = start_own_application(options);
        ASSERT_TRUE(first);
        // The cookie has a max-age, so it is kept on disk rather than ending with the browser as a
        // session cookie would.
        ASSERT_TRUE(first->execute("main", "localStorage.setItem('tour', 'Helsinki 2027'); document.cookie = 'crew=12; max-age=86400'").has_value());
    }
    auto second = start_own_application(options);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->evaluate("main", "[localStorage.getItem('tour'), document.cookie]"), (Json { "Helsinki 2027", "crew=12" }));
}

TEST_F(OwnApplication, TwoWindowsOnOneDataFolderShareStorage)
{
    ChromiumApplication::Options options;
    options.adjust_context = [](ApplicationContext& context) {
        // The copy keeps every setting of the first window and changes only the label and the
        // title.
        auto second = context.settings.app.windows.front();
        second.label = "second";
        second.title = "Second";
        context.settings.app.windows.push_back(second);
    };
    auto own = start_own_application(options);
    ASSERT_TRUE(own);
    auto* main = own->shell().webview("main");
    auto* second = own->shell().webview("second");
    ASSERT_TRUE(main && second);
    // Both web views use one data context, and that is where the shared storage comes from.
    EXPECT_EQ(main->data_context, second->data_context);

    ASSERT_TRUE(own->execute("main", "localStorage.setItem('shared', 'from main')").has_value());
    // The second page polls until the value written by the first one is visible.
    EXPECT_TRUE(own->wait_until("second", "localStorage.getItem('shared') === 'from main'"));
}

TEST_F(OwnApplication, TheAutomationMarkLetsAClientAttach)
{
    ChromiumApplication::Options options;
    options.automation_requested = true;
    auto own = start_own_application(options);
    ASSERT_TRUE(own);
    // The browser publishes its port in the data folder.
    auto const port = automation_port(*own, "main");
    ASSERT_TRUE(port.has_value());

    auto const version = http_get(*port, "/json/version");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->status, 200);
    auto const version_json = Json::parse(version->body, nullptr, false);
    EXPECT_TRUE(version_json.contains("webSocketDebuggerUrl")) << version->body;

    // The application's page is among the targets, and a client attaches to it and
    // evaluates there, beside the application's own connection.
    auto const list = http_get(*port, "/json/list");
    ASSERT_TRUE(list.has_value());
    auto const targets = Json::parse(list->body, nullptr, false);
    ASSERT_TRUE(targets.is_array()) << list->body;
    // The target whose address is exactly the server's origin and whose type is page is the
    // application's own front page.
    auto const page = std::ranges::find_if(targets, [&](Json const& target) { return target.value("url", "") == server().origin() && target.value("type", "") == "page"; });
    ASSERT_NE(page, targets.end()) << list->body;
    std::string const address = page->value("webSocketDebuggerUrl", "");
    // The debugger address must be on loopback at the published port; the rest of the address is
    // the path the socket opens.
    std::string const prefix = "ws://127.0.0.1:" + std::to_string(*port);
    ASSERT_TRUE(address.starts_with(prefix)) << address;

    auto client = LoopbackWebSocket::open(*port, address.substr(prefix.size()));
    ASSERT_TRUE(client);
    // A protocol request with id 1; returnByValue asks for the string itself rather than a
    // reference to it.
    ASSERT_TRUE(client->send_text(R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"document.title + ' ' + location.href","returnByValue":true}})"));
    std::optional<Json> answer;
    // Messages other than the answer to id 1 are skipped, and a failed receive ends the test.
    while (!answer) {
        auto const message = client->receive_text();
        ASSERT_TRUE(message.has_value()) << "no answer from the page";
        if (auto parsed = Json::parse(*message, nullptr, false); parsed.value("id", 0) == 1)
            answer = std::move(parsed);
    }
    EXPECT_EQ((*answer)["result"]["result"]["value"], "front " + server().origin()) << answer->dump();
    // The application's own connection still works while the outside client is attached.
    EXPECT_EQ(own->evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:app|version')"), Json("0.1.0"));
}

TEST_F(OwnApplication, ClosingTheLastWindowEndsTheLoopAndTheBrowser)
{
    ChromiumApplication::Options options;
    options.automation_requested = true;
    auto own = start_own_application(options);
    ASSERT_TRUE(own);
    auto const port = automation_port(*own, "main");
    ASSERT_TRUE(port.has_value());
    ASSERT_TRUE(http_get(*port, "/json/version").has_value());

    // Closed through the window's close box, as a user would close it.
    own->desktop().click_close_box(own->window_handle("main"));
    ASSERT_TRUE(own->pump_until([&] { return own->loop_ended(); }, ChromiumApplication::DEFAULT_TIMEOUT));
    EXPECT_TRUE(own->shell().window_labels().empty());
    // The browser went with its last web view, closing on its own time while the loop went
    // on; the application's end waits for it: its endpoint no longer answers.
    own.reset();
    EXPECT_FALSE(http_get(*port, "/json/version").has_value());
}
