#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "DisplayApplication.h"
#include "ProgramProcess.h"
#include "TemporaryFolder.h"
#include "bridge/CommandSet.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// A page of one colour with a text field that has the focus, and that writes down the
// window events it hears.
constexpr char const* PAGE = R"(<!doctype html><title>display</title>
<style>html, body { margin: 0; height: 100%; background: rgb(58, 125, 68); } input { position: absolute; left: 40%; top: 40%; }</style>
<div id="title" data-kesto-drag-region style="position: absolute; left: 0; right: 0; top: 0; height: 60px"></div>
<input id="field" autofocus>
<script>
window.heard = [];
window.listening = (async () => {
    const internals = window.__KESTO_INTERNALS__;
    const handler = internals.transformCallback((event) => window.heard.push({ event: event.event, payload: event.payload }));
    for (const event of ['kesto://resize', 'kesto://close-requested'])
        window[event] = await internals.invoke('plugin:event|listen', { event, target: { kind: 'WebviewWindow', label: 'main' }, handler });
    return true;
})();
</script>)";
constexpr char const* PAGE_COLOUR = "58,125,68";

class OnDisplay : public DisplayApplication {
protected:
    char const* page() const override { return PAGE; }
    char const* ready() const override { return "window.listening"; }

    // Calls a window command as a page would once a capability granted it (the
    // application's own grants none of the changes).
    void window_command(std::string const& command, Json const& payload = Json::object())
    {
        auto const* handler = app().application().command_sets().find("window")->find(command);
        ASSERT_TRUE(handler) << command;
        auto answered = std::make_shared<bool>(false);
        (*handler)(bridge::Invocation {
            .plugin = "window",
            .command = command,
            .body = bridge::JsonBody { payload, to_json_text(payload) },
            .headers = {},
            .window_label = "main",
            .webview_label = "main",
            .respond = [answered](bridge::Answer) { *answered = true; },
        });
        ASSERT_TRUE(app().pump_until([&] { return *answered; }, std::chrono::seconds(30))) << command;
    }
};

}

TEST_F(OnDisplay, TheWindowShowsItsTitleItsIconAndThePageFillingTheContent)
{
    EXPECT_EQ(window_title(window()), PROGRAM_TITLE);
    auto const icon = window_icon(window());
    ASSERT_TRUE(icon);
    EXPECT_EQ(*icon, *app().application().context().default_icon);

    // The content is the model's client area, and the page covers all of it: corners,
    // middle, and the top edge where a browser's tab strip would be.
    auto const geometry = window_geometry(window());
    ASSERT_TRUE(geometry);
    auto const client = app().desktop().client_size(handle());
    EXPECT_EQ(geometry->width, client.width);
    EXPECT_EQ(geometry->height, client.height);
    ASSERT_TRUE(app().wait_until("main", "document.visibilityState === 'visible'"));
    int const right = geometry->x + geometry->width - 3;
    int const bottom = geometry->y + geometry->height - 3;
    for (auto const& [x, y] : { std::pair { geometry->x + 2, geometry->y + 2 }, { right, geometry->y + 2 }, { geometry->x + 2, bottom }, { right, bottom },
             { geometry->x + geometry->width / 2, geometry->y + 20 }, { geometry->x + 10, geometry->y + geometry->height / 2 } })
        EXPECT_EQ(screen_pixel(x, y), PAGE_COLOUR) << x << "," << y;

    // A new icon and a new title show on the real window.
    window_command("set_icon", Json::parse(R"({"value":{"rgba":[255,0,0,255, 0,255,0,255, 0,0,255,255, 9,9,9,128],"width":2,"height":2}})"));
    window_command("set_title", { { "value", "Kiertue – päivä 1" } });
    app().pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(window_title(window()), "Kiertue – päivä 1");
    EXPECT_EQ(window_icon(window()), Image::unchecked({ 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128 }, 2, 2));
}

TEST_F(OnDisplay, ResizingTheRealWindowReachesTheListeningPage)
{
    command_output("xdotool windowsize --sync " + std::to_string(window()) + " 700 500");
    ASSERT_TRUE(app().wait_until("main", "window.heard.some((entry) => entry.event === 'kesto://resize' && entry.payload.width === 700 && entry.payload.height === 500)"));
    EXPECT_EQ(app().desktop().client_size(handle()), (desktop::Size { 700, 500 }));
    // The page's own window followed its host.
    EXPECT_TRUE(app().wait_until("main", "innerWidth === 700 && innerHeight === 500"));
}

TEST_F(OnDisplay, SizeMaximizeAndMinimizeFromThePageChangeTheRealWindow)
{
    window_command("set_size", Json::parse(R"({"value":{"Physical":{"width":640,"height":420}}})"));
    EXPECT_TRUE(real_window_until([](auto const& real) { return real.width == 640 && real.height == 420; }));
    EXPECT_TRUE(app().wait_until("main", "innerWidth === 640 && innerHeight === 420"));

    // No window manager under the test's X server: the model's maximized rectangle is
    // what the real window takes, the work area of the real monitor less the frame.
    window_command("maximize");
    auto const client = app().desktop().client_size(handle());
    auto const origin = app().desktop().client_to_screen(handle(), { 0, 0 });
    EXPECT_TRUE(real_window_until([&](auto const& real) { return real.x == origin.x && real.y == origin.y && real.width == client.width && real.height == client.height; }));
    EXPECT_GT(client.width, 640);

    window_command("minimize");
    EXPECT_TRUE(real_window_until([](auto const& real) { return !real.viewable; }));
    window_command("unminimize");
    EXPECT_TRUE(real_window_until([](auto const& real) { return real.viewable; }));
}

TEST_F(OnDisplay, TypingLandsInTheFocusedPageField)
{
    command_output("xdotool windowfocus --sync " + std::to_string(window()));
    app().pump_for(std::chrono::milliseconds(300));
    command_output("xdotool type --delay 40 'Helsinki 2026'");
    EXPECT_TRUE(app().wait_until("main", "document.getElementById('field').value === 'Helsinki 2026'"))
        << app().evaluate("main", "document.getElementById('field').value").value_or(Json("?"));
    // The model agrees: its focus is in the window.
    EXPECT_EQ(app().desktop().foreground_window(), handle());
}

TEST_F(OnDisplay, ADisabledWindowTakesNoInputUntilItIsEnabledAgain)
{
    command_output("xdotool windowfocus --sync " + std::to_string(window()));
    ASSERT_TRUE(app().wait_until("main", "document.hasFocus() && document.activeElement.id === 'field'"));
    ASSERT_TRUE(app().execute("main", "window.presses = 0; document.addEventListener('mousedown', () => { window.presses++; }); 0").has_value());
    auto const real = window_geometry(window());
    ASSERT_TRUE(real);
    // At another point each time: a move to where the pointer is already waits for a
    // motion that never comes.
    int clicks = 0;
    auto const click_page = [&] { ++clicks; click_at(real->x + 100 + clicks * 10, real->y + real->height - 100); };

    window_command("set_enabled", { { "value", false } });
    app().pump();
    command_output("xdotool type --delay 40 'Oulu'");
    click_page();
    // What comes after the window is enabled again lands; what came before did not.
    window_command("set_enabled", { { "value", true } });
    app().pump();
    command_output("xdotool type --delay 40 'Turku'");
    EXPECT_TRUE(app().wait_until("main", "document.getElementById('field').value === 'Turku'"))
        << app().evaluate("main", "document.getElementById('field').value").value_or(Json("?"));
    click_page();
    EXPECT_TRUE(app().wait_until("main", "window.presses >= 1"));
    EXPECT_EQ(app().evaluate("main", "window.presses"), Json(1));
}

TEST_F(OnDisplay, TheCloseBoxAsksTheListeningPageAndClosesOnceItStopsListening)
{
    click_close_box(window());
    ASSERT_TRUE(app().wait_until("main", "window.heard.some((entry) => entry.event === 'kesto://close-requested')"));
    app().pump_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(window_geometry(window()));
    EXPECT_FALSE(app().loop_ended());

    ASSERT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:event|unlisten', { event: 'kesto://close-requested', eventId: window['kesto://close-requested'] }).then(() => true)"), Json(true));
    click_close_box(window());
    EXPECT_TRUE(app().pump_until([&] { return app().loop_ended(); }, std::chrono::seconds(30)));
    EXPECT_EQ(app().desktop().exit_code(), 0);
    EXPECT_FALSE(window_geometry(window()));
}

TEST_F(OnDisplay, TextCopiedInThePageIsOnTheXClipboard)
{
    command_output("xdotool windowfocus --sync " + std::to_string(window()));
    ASSERT_TRUE(app().wait_until("main", "document.hasFocus() && document.activeElement.id === 'field'"));
    command_output("xdotool type --delay 40 'Tampere 2027'");
    ASSERT_TRUE(app().wait_until("main", "document.getElementById('field').value === 'Tampere 2027'"));
    command_output("xdotool key --delay 60 ctrl+a ctrl+c");
    std::string text;
    EXPECT_TRUE(app().pump_until([&] { return (text = clipboard_text()) == "Tampere 2027"; }, std::chrono::seconds(20))) << text;
}

TEST_F(OnDisplay, TheCursorPositionIsTheRealPointers)
{
    for (auto const& [x, y] : { std::pair { 321, 234 }, { 5, 7 } }) {
        command_output("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:window|cursor_position').then((at) => [at.x, at.y])"), (Json { x, y }));
    }
}

// A double press on a drag region of the page maximizes the real window, and another
// restores it (the compiled-in capability grants this, and refuses a single press its move).
TEST_F(OnDisplay, ADoublePressOnADragRegionMaximizesAndRestoresTheRealWindow)
{
    auto const restored = window_geometry(window());
    ASSERT_TRUE(restored);
    auto const double_press = [](WindowGeometry const& at) {
        command_output("xdotool mousemove --sync " + std::to_string(at.x + 200) + " " + std::to_string(at.y + 20) + " click --repeat 2 --delay 80 1");
    };
    double_press(*restored);
    EXPECT_TRUE(real_window_until([&](auto const& real) { return real.width > restored->width && real.height > restored->height; }));
    EXPECT_TRUE(app().desktop().is_maximized(handle()));
    auto const maximized = window_geometry(window());
    ASSERT_TRUE(maximized);
    auto const client = app().desktop().client_size(handle());
    EXPECT_EQ(maximized->width, client.width);
    EXPECT_EQ(maximized->height, client.height);

    // A person's second double press comes later: within the double-click time the
    // browser would count these presses as the third and fourth, which start nothing.
    app().pump_for(std::chrono::seconds(1));
    double_press(*maximized);
    EXPECT_TRUE(real_window_until([&](auto const& real) { return real.width == restored->width && real.height == restored->height && real.x == restored->x && real.y == restored->y; }));
    EXPECT_FALSE(app().desktop().is_maximized(handle()));
}

// With a capability that grants the move (the compiled-in one does not), a press on a drag
// region moves the real window with the pointer for as long as the button is held.
class OnDisplayWithDragging : public OnDisplay {
protected:
    void adjust(ApplicationContext& context) const override
    {
        auto& allowed = context.permissions.allowed;
        allowed["plugin:window|start_dragging"] = allowed.at("plugin:window|internal_toggle_maximize");
    }
};

TEST_F(OnDisplayWithDragging, APressOnADragRegionMovesTheRealWindowWithThePointer)
{
    auto const before = window_geometry(window());
    ASSERT_TRUE(before);
    auto const outer_before = app().desktop().window_rect(handle());
    int const x = before->x + 200;
    int const y = before->y + 20;
    command_output("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
    // The page has its answer once the shell follows the pointer.
    ASSERT_TRUE(app().wait_until("main", "performance.getEntriesByType('resource').some((entry) => entry.name.includes('start_dragging'))"));
    command_output("xdotool mousemove --sync " + std::to_string(x + 60) + " " + std::to_string(y + 30));
    command_output("xdotool mousemove --sync " + std::to_string(x + 150) + " " + std::to_string(y + 100) + " mouseup 1");
    EXPECT_TRUE(real_window_until([&](auto const& real) { return real.x == before->x + 150 && real.y == before->y + 100; }));
    auto const outer = app().desktop().window_rect(handle());
    EXPECT_EQ(outer.origin(), (desktop::Point { outer_before.left + 150, outer_before.top + 100 }));
    EXPECT_EQ(outer.width(), outer_before.width());
    EXPECT_EQ(outer.height(), outer_before.height());

    // Once the button is up, the pointer moves alone.
    command_output("xdotool mousemove --sync " + std::to_string(x + 300) + " " + std::to_string(y + 200));
    app().pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(app().desktop().window_rect(handle()), outer);
}

// The program as a person starts it: it finds the display, shows its window, and ends
// with exit code 0 and no browser once the window is closed.
TEST(Program, OnADisplayShowsItsWindowAndClosingItEndsEverything)
{
    TemporaryFolder home("kesto-display-home-");
    pid_t const program = start_program(home.path());
    ASSERT_NE(program, -1);
    auto const window = wait_for_window_named(PROGRAM_TITLE);
    ASSERT_TRUE(window);
    EXPECT_EQ(window_title(*window), PROGRAM_TITLE);
    auto const icon = window_icon(*window);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 32u);
    // The window shows before the browser starts; the page comes into it then. The browser
    // is known by its profile argument and its process group: the home is also named by
    // processes that are not the program's, such as an accessibility bus the toolkit starts.
    auto const data_folder = program_data_folder(home.path());
    std::optional<pid_t> browser;
    for (int tries = 0; tries < 600 && !(browser = main_browser_process(data_folder)); ++tries)
        usleep(100'000);
    ASSERT_TRUE(browser);

    click_close_box(*window);
    EXPECT_EQ(exit_code_of(program), 0);
    EXPECT_EQ(browser_processes(data_folder), std::vector<pid_t> {});
    EXPECT_EQ(processes_in_group(*browser), std::vector<pid_t> {});
}

// The close box pressed at once, while the browser is still starting, is not lost.
TEST(Program, ClosedWhileStartingItStillEnds)
{
    TemporaryFolder home("kesto-display-home-");
    pid_t const program = start_program(home.path());
    ASSERT_NE(program, -1);
    auto const window = wait_for_window_named(PROGRAM_TITLE);
    ASSERT_TRUE(window);
    click_close_box(*window);
    EXPECT_EQ(exit_code_of(program), 0);
    EXPECT_EQ(browser_processes(program_data_folder(home.path())), std::vector<pid_t> {});
}

// Without its browser the program tells the person in a dialog, and waits for them.
TEST(Program, TheRuntimeMissingDialogWaitsForThePerson)
{
    TemporaryFolder home("kesto-display-home-");
    TemporaryFolder no_browser("kesto-no-browser-");
    pid_t const program = start_program(home.path(), { { "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", no_browser.path().string() } });
    ASSERT_NE(program, -1);
    auto const dialog = wait_for_window_named("Error");
    ASSERT_TRUE(dialog);
    sleep(2);
    int status = 0;
    EXPECT_EQ(waitpid(program, &status, WNOHANG), 0) << "the program went on without an answer";
    auto const geometry = window_geometry(*dialog);
    ASSERT_TRUE(geometry);
    // The dialog's one button runs along its bottom.
    click_at(geometry->x + geometry->width / 2, geometry->y + geometry->height - 12);
    EXPECT_EQ(exit_code_of(program), 101);
}

TEST(Program, AskedForTheRealDesktopWithoutADisplayFailsWithOneLine)
{
    for (char const* environment : { "env -u DISPLAY KESTO_DESKTOP=real", "KESTO_DESKTOP=Real" }) {
        auto const output = command_output(std::string(environment) + " " + KESTO_PROGRAM + " 2>&1; echo \"exit $?\"");
        auto const lines = std::count(output.begin(), output.end(), '\n');
        EXPECT_EQ(lines, 2) << output;
        EXPECT_TRUE(output.starts_with("KESTO_DESKTOP")) << output;
        EXPECT_TRUE(output.ends_with("exit 101\n")) << output;
    }
}
