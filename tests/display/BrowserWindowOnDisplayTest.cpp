#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DisplayApplication.h"
#include "DisplayTools.h"
#include "TemporaryFolder.h"

// After the model's headers, whose names Xlib's macros would replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace kesto;
using namespace kesto::test;

namespace {

// The browser's windows as the X server has them, read on a connection of the test's own.
class BrowserWindows {
public:
    BrowserWindows()
        : m_display(XOpenDisplay(nullptr))
    {
        // The browser makes and drops windows while they are looked at.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~BrowserWindows()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    struct Seen {
        // Viewable browser windows that are no part of the program's window: each one is a
        // window of its own on the screen.
        std::vector<Window> stray;
        // Viewable browser windows inside the program's window.
        std::vector<Window> hosted;
    };

    Seen look()
    {
        Seen seen;
        visit(DefaultRootWindow(m_display), false, seen);
        return seen;
    }

    Display* display() const { return m_display; }

private:
    void visit(Window window, bool inside_program, Seen& seen)
    {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
            return;
        XClassHint hint {};
        if (XGetClassHint(m_display, window, &hint)) {
            std::string const class_name = hint.res_class ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (class_name.starts_with("Chromium")) {
                (inside_program ? seen.hosted : seen.stray).push_back(window);
                return;
            }
        }
        char* name = nullptr;
        if (XFetchName(m_display, window, &name) && name) {
            inside_program = inside_program || std::string(name) == PROGRAM_TITLE;
            XFree(name);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return;
        std::vector<Window> const list(children, children + count);
        if (children)
            XFree(children);
        for (Window const child : list)
            visit(child, inside_program, seen);
    }

    Display* m_display { nullptr };
};

constexpr auto SAMPLE_INTERVAL = std::chrono::milliseconds(20);

// Samples the screen until the page has shown inside the program's window for a while;
// every stray browser window seen meanwhile. None when the page never showed inside.
std::optional<std::vector<Window>> sample_until_hosted(BrowserWindows& windows, std::chrono::seconds limit)
{
    std::vector<Window> stray;
    auto const deadline = std::chrono::steady_clock::now() + limit;
    std::optional<std::chrono::steady_clock::time_point> hosted_since;
    while (std::chrono::steady_clock::now() < deadline) {
        auto const seen = windows.look();
        stray.insert(stray.end(), seen.stray.begin(), seen.stray.end());
        if (seen.hosted.empty())
            hosted_since.reset();
        else if (!hosted_since)
            hosted_since = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - *hosted_since > std::chrono::seconds(1))
            return stray;
        std::this_thread::sleep_for(SAMPLE_INTERVAL);
    }
    return std::nullopt;
}

}

// From the start on, the browser's window is only ever seen inside the program's: never as
// a window of its own, not even for a moment, under a window manager as on a bare server.
TEST(BrowserWindow, NeverShowsAsAWindowOfItsOwnAndStaysInsideTheProgramsWindow)
{
    BrowserWindows windows;
    ASSERT_TRUE(windows.display());
    TemporaryFolder home("kesto-display-home-");
    pid_t const program = start_program(home.path());
    ASSERT_NE(program, -1);
    auto const stray = sample_until_hosted(windows, std::chrono::seconds(60));
    ASSERT_TRUE(stray) << "the page never showed inside the program's window";
    EXPECT_TRUE(stray->empty()) << stray->size() << " samples saw the browser's window on its own";

    auto const window = wait_for_window_named(PROGRAM_TITLE);
    ASSERT_TRUE(window);
    click_close_box(*window);
    EXPECT_EQ(exit_code_of(program), 0);
}

namespace {

class HostedOnDisplay : public DisplayApplication {
protected:
    char const* page() const override { return "<!doctype html><title>hosted</title><body style='background: rgb(20, 90, 160)'>"; }
};

}

// What takes the page's window away from the program's (an unmap, a reparent to the root,
// where a window manager takes it) is undone: it comes back inside, and shows there.
TEST_F(HostedOnDisplay, ThePagesWindowTakenAwayComesBackInside)
{
    BrowserWindows windows;
    ASSERT_TRUE(windows.display());
    auto const hosted = [&] { return app().pump_until([&] { auto const seen = windows.look(); return seen.stray.empty() && seen.hosted.size() == 1; }, std::chrono::seconds(30)); };
    ASSERT_TRUE(hosted());
    Window const page = windows.look().hosted.front();

    XUnmapWindow(windows.display(), page);
    XSync(windows.display(), False);
    EXPECT_TRUE(hosted());

    XReparentWindow(windows.display(), page, DefaultRootWindow(windows.display()), 10, 10);
    XMapWindow(windows.display(), page);
    XSync(windows.display(), False);
    EXPECT_TRUE(hosted());
    // The page fills the content again.
    auto const geometry = window_geometry(window());
    ASSERT_TRUE(geometry);
    EXPECT_TRUE(app().pump_until([&] { return screen_pixel(geometry->x + geometry->width / 2, geometry->y + geometry->height / 2) == "20,90,160"; }, std::chrono::seconds(10)));
}
