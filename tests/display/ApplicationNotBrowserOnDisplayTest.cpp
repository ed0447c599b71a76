#include "DisplayApplication.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// A front end that handles nothing: it only counts what reaches it.
constexpr char const* FRONT_END = R"(<!doctype html><title>front end</title>
<style>html, body { margin: 0; height: 100%; }</style>
<p id="marker">Kiertue Helsinki</p>
<a id="link" href="/elsewhere" style="display: block; width: 300px; height: 60px; font-size: 40px">Tampere</a>
<script>
window.keys = 0;
addEventListener('keydown', () => ++window.keys);
window.menus = 0;
addEventListener('contextmenu', () => ++window.menus);
// The front end's own history, built as a person uses it.
document.getElementById('marker').addEventListener('click', () => history.pushState({}, '', '#second'));
</script>)";

class ApplicationNotBrowserOnDisplay : public DisplayApplication {
protected:
    char const* page() const override { return FRONT_END; }

    void SetUp() override
    {
        DisplayApplication::SetUp();
        if (HasFatalFailure())
            return;
        auto const url = app().evaluate("main", "location.href");
        ASSERT_TRUE(url);
        m_front_end = *url;
        m_pixel_ratio = app().evaluate("main", "devicePixelRatio").value_or(Json());
        focus_page();
        // Nothing but the program is on the screen before the person acts.
        m_windows = top_level_window_names();
        ASSERT_EQ(m_windows, (std::vector<std::string> { PROGRAM_TITLE }));
    }

    void focus_page()
    {
        command_output("xdotool windowfocus --sync " + std::to_string(window()));
        ASSERT_TRUE(app().wait_until("main", "document.hasFocus()"));
    }

    // Gives the browser the time it takes to open a window (well under a second when it
    // does), turning the loop meanwhile.
    void settle() { app().pump_until([] { return false; }, std::chrono::milliseconds(1500)); }

    // What the person sees after acting: no window beside the program, the front end still
    // in its window at its size.
    void expect_still_the_application(std::string const& action)
    {
        settle();
        EXPECT_EQ(top_level_window_names(), m_windows) << action;
        EXPECT_EQ(app().evaluate("main", "location.href").value_or(Json()), m_front_end) << action;
        EXPECT_EQ(app().evaluate("main", "document.getElementById('marker')?.textContent ?? ''").value_or(Json()), Json("Kiertue Helsinki")) << action;
        EXPECT_EQ(app().evaluate("main", "devicePixelRatio").value_or(Json()), m_pixel_ratio) << action;
    }

    // The screen point of the centre of the page's element.
    std::pair<int, int> screen_point_of(char const* id)
    {
        auto const real = window_geometry(window());
        auto const rect = app().evaluate("main", std::string("(() => { const r = document.getElementById('") + id + "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        if (!real || !rect || !rect->is_array())
            return { 0, 0 };
        int const bar = real->height - static_cast<int>(app().desktop().client_size(handle()).height);
        return { real->x + static_cast<int>((*rect)[0].get<double>()), real->y + bar + static_cast<int>((*rect)[1].get<double>()) };
    }

    Json m_front_end;
    Json m_pixel_ratio;
    std::vector<std::string> m_windows;
};

}

// Each key, pressed in a page that does nothing with it, would open a browser window or
// page, close the page, go back to the blank first page or zoom.
TEST_F(ApplicationNotBrowserOnDisplay, NoBrowserKeyTakesThePersonOutOfTheApplication)
{
    // The keys that open a modal file dialog come last: it would hold every later key.
    char const* const keys[] = {
        "ctrl+shift+i", "F12", "ctrl+shift+j", "ctrl+u", "ctrl+h", "ctrl+shift+n", "ctrl+n", "ctrl+t", "ctrl+j",
        "ctrl+shift+o", "ctrl+shift+Delete", "alt+Home", "ctrl+w", "ctrl+F4", "alt+Left", "ctrl+plus", "ctrl+minus",
        "F11", "ctrl+s", "ctrl+o",
    };
    for (auto const* key : keys) {
        auto const before = app().evaluate("main", "window.keys").value_or(Json());
        press_keys(key);
        expect_still_the_application(key);
        // The page had the key all the same.
        EXPECT_NE(app().evaluate("main", "window.keys").value_or(Json()), before) << key;
        if (HasFailure())
            focus_page();
    }
}

TEST_F(ApplicationNotBrowserOnDisplay, CtrlWithTheWheelDoesNotZoom)
{
    auto const [x, y] = screen_point_of("marker");
    command_output("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " keydown ctrl click 4 click 4 click 4 keyup ctrl");
    expect_still_the_application("Ctrl+wheel up");
    command_output("xdotool keydown ctrl click 5 click 5 keyup ctrl");
    expect_still_the_application("Ctrl+wheel down");
}

// The history the front end builds works; before the front end there is nothing.
TEST_F(ApplicationNotBrowserOnDisplay, BackGoesThroughThePagesHistoryAndNoFurther)
{
    auto const [x, y] = screen_point_of("marker");
    std::string const at = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y);
    command_output(at + " click 1");
    ASSERT_TRUE(app().wait_until("main", "location.hash === '#second'"));
    // Back through the front end's own history by its own hand: under a window manager the
    // browser's Back key does not reach a page that the frame holds the focus for.
    ASSERT_TRUE(app().evaluate("main", "history.back(), true"));
    ASSERT_TRUE(app().wait_until("main", "location.hash === ''"));
    press_keys("alt+Left");
    expect_still_the_application("alt+Left at the first entry");
    // The mouse's back button too.
    command_output(at + " click 8");
    expect_still_the_application("the back button");
    // The front end's history is still there to go forward in.
    ASSERT_TRUE(app().evaluate("main", "history.forward(), true"));
    EXPECT_TRUE(app().wait_until("main", "location.hash === '#second'"));
}

TEST_F(ApplicationNotBrowserOnDisplay, ARightClickReachesThePageAndOpensNoBrowserMenu)
{
    auto const [x, y] = screen_point_of("marker");
    command_output("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 3");
    EXPECT_TRUE(app().wait_until("main", "window.menus === 1"));
    EXPECT_FALSE(wait_for_menu_window(3));
    press_keys("Escape");
    expect_still_the_application("right click");
}

TEST_F(ApplicationNotBrowserOnDisplay, ALinkFollowedElsewhereOpensNothing)
{
    auto const [x, y] = screen_point_of("link");
    std::string const at = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y);
    command_output(at + " keydown ctrl click 1 keyup ctrl");
    expect_still_the_application("Ctrl+click on a link");
    command_output(at + " keydown shift click 1 keyup shift");
    expect_still_the_application("Shift+click on a link");
    command_output(at + " click 2");
    expect_still_the_application("middle click on a link");
}
