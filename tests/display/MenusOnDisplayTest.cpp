/*
 * Tests the program's menus on a real display: a three-menu window bar, an accelerator, access
 * keys, a pop-up menu, Select All and Copy, and the About dialog. The page builds every menu with
 * one handler, so each activated item id lands in window.received. SetUp focuses the real window
 * and measures the bar height, which lets clicks hit the bar and pop-up positions be checked in
 * screen pixels. Each test runs a person's clicks and keys inside meanwhile, then checks received,
 * the check state, the clipboard or the desktop model.
 */
#include "DisplayApplication.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// A bar of three menus (a Check item with an accelerator; Select All and Copy; About)
// and a pop-up menu, all reporting through one channel into `received`.
constexpr char const* MENUS_PAGE = R"(<!doctype html><title>menus</title>
<style>html, body { margin: 0; height: 100%; background: rgb(58, 125, 68); }</style>
<p>Kiertue Helsinki</p>
<script>
window.received = [];
window.built = (async () => {
  const k = window.__KESTO_INTERNALS__;
  const handler = '__CHANNEL__:' + k.transformCallback((m) => window.received.push(m.message));
  const [wrap] = await k.invoke('plugin:menu|new', { kind: 'Check', options: { id: 'wrap', text: '&Wrap', accelerator: 'Ctrl+Shift+W' }, handler });
  const [bar] = await k.invoke('plugin:menu|new', { kind: 'Menu', handler, options: { items: [
    { text: '&Tour', items: [[wrap, 'Check']] },
    { text: '&Edit', items: [{ item: 'SelectAll' }, { item: 'Copy' }] },
    { text: '&Help', items: [{ item: { About: { name: 'Talvo' } } }] }] } });
  await k.invoke('plugin:menu|set_as_window_menu', { rid: bar });
  const [popup] = await k.invoke('plugin:menu|new', { kind: 'Menu', handler, options: { items: [
    { id: 'rename', text: 'Rename', handler }, { id: 'remove', text: 'Remove', handler }] } });
  window.isChecked = () => k.invoke('plugin:menu|is_checked', { rid: wrap });
  window.showPopup = () => k.invoke('plugin:menu|popup', { rid: popup, kind: 'Menu', at: { Physical: { x: 100, y: 80 } } });
  return true;
})();
</script>)";

// The page defines isChecked and showPopup once the menus exist, and ready waits on that same
// build promise.
class MenusOnDisplay : public DisplayApplication {
protected:
    char const* page() const override { return MENUS_PAGE; }
    char const* ready() const override { return "window.built"; }

    void SetUp() override
    {
        DisplayApplication::SetUp();
        // If the base setup already failed, there is no window to focus or measure.
        if (HasFatalFailure())
            return;
        // Accelerators and Alt access keys need the keyboard in the page, so focus is forced and
        // then confirmed with document.hasFocus.
        command_output("xdotool windowfocus --sync " + std::to_string(window()));
        ASSERT_TRUE(app().wait_until("main", "document.hasFocus()"));
        auto const real = window_geometry(window());
        ASSERT_TRUE(real);
        m_real = *real;
        // The bar is what the real window has above the model's client area.
        m_bar_height = m_real.height - app().desktop().client_size(handle()).height;
        // A bar of 10 pixels or less means the measurement failed, and every click on the bar
        // would miss.
        ASSERT_GT(m_bar_height, 10);
    }

    // The person opens the bar's first menu with a click, then moves with the keys
    // (Right: the next menu of the bar).
    void open_menu_and_press(std::string const& keys)
    {
        // Twelve pixels in from the left edge and halfway down the bar lands on the first title,
        // Tour.
        click_at(m_real.x + 12, m_real.y + m_bar_height / 2);
        // Keys pressed before the menu window exists would go to the page instead of the menu.
        ASSERT_TRUE(wait_for_menu_window());
        press_keys(keys);
    }

    // This is the real window's screen geometry, including the bar, taken once in SetUp.
    WindowGeometry m_real;
    int m_bar_height { 0 };
};

}

TEST_F(MenusOnDisplay, AnAcceleratorPressedWhileThePageHasTheKeyboardFiresItsItem)
{
    // Ctrl+Shift+W is the Check item's accelerator, so pressing it should deliver "wrap" and flip
    // the item to checked.
    press_keys("ctrl+shift+w");
    ASSERT_TRUE(app().wait_until("main", "window.received.length === 1"));
    EXPECT_EQ(app().evaluate("main", "window.received"), (Json { "wrap" }));
    EXPECT_EQ(app().evaluate("main", "window.isChecked()"), Json(true));
    // The key went to the menu, not to the page as well.
    press_keys("ctrl+shift+w");
    // A second press must add a second entry and uncheck the item, which shows each press toggles
    // it once.
    ASSERT_TRUE(app().wait_until("main", "window.received.length === 2"));
    EXPECT_EQ(app().evaluate("main", "window.isChecked()"), Json(false));
}

// Alt and a menu's access key open it while the page has the keyboard.
TEST_F(MenusOnDisplay, AltAndAnAccessKeyOpenTheirMenuOfTheBar)
{
    auto person = meanwhile([&] {
        // The & in "&Tour" makes T its access key. Return then activates Wrap, the menu's first
        // item.
        press_keys("alt+t");
        if (!wait_for_menu_window())
            return false;
        press_keys("Return");
        return true;
    });
    ASSERT_TRUE(pump_until_done(person));
    ASSERT_TRUE(app().wait_until("main", "window.received.length === 1"));
    EXPECT_EQ(app().evaluate("main", "window.received"), (Json { "wrap" }));
}

TEST_F(MenusOnDisplay, AClickOnTheRealMenuBarReachesThePage)
{
    auto person = meanwhile([&] {
        // Down highlights Tour's first item, Wrap, and Return activates it.
        open_menu_and_press("Down Return");
        return true;
    });
    ASSERT_TRUE(pump_until_done(person));
    ASSERT_TRUE(app().wait_until("main", "window.received.length === 1"));
    EXPECT_EQ(app().evaluate("main", "window.received"), (Json { "wrap" }));
    EXPECT_EQ(app().evaluate("main", "window.isChecked()"), Json(true));
    // The bar shows the flipped item checked the next time it opens.
    auto const bar = app().desktop().menu_tree(app().desktop().window_menu(handle()));
    // Index 0 of the bar is Tour, and index 0 of its submenu is the Wrap check item.
    EXPECT_TRUE(bar.at(0).submenu.at(0).info.checked);
}

TEST_F(MenusOnDisplay, APopupMenuOpensAtItsPointAndTheChoiceReachesThePage)
{
    std::optional<WindowGeometry> shown;
    auto person = meanwhile([&] {
        // The person waits for the pop-up window, which only appears after showPopup runs below.
        auto const menu = wait_for_menu_window();
        if (!menu)
            return false;
        shown = window_geometry(*menu);
        // Two Downs move past Rename to Remove.
        press_keys("Down Down Return");
        return true;
    });
    ASSERT_TRUE(app().execute("main", "window.showPopup().then(() => { window.popupClosed = true; }), true"));
    ASSERT_TRUE(pump_until_done(person));
    ASSERT_TRUE(app().wait_until("main", "window.popupClosed === true && window.received.length === 1"));
    EXPECT_EQ(app().evaluate("main", "window.received"), (Json { "remove" }));
    // At the point the page gave, in the page's own pixels.
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->x, m_real.x + 100, 4);
    // The page's (100, 80) is client-area physical pixels. On screen that is the window origin
    // plus the bar height, for example y = real.y + 30 + 80 with a 30-pixel bar, allowing 4 pixels
    // of slack.
    EXPECT_NEAR(shown->y, m_real.y + m_bar_height + 80, 4);
}

TEST_F(MenusOnDisplay, SelectAllThenCopyFromTheMenuPutsThePageTextOnTheClipboard)
{
    auto person = meanwhile([&] {
        // Right moves to Edit, and Down Return activates its first item, Select All.
        open_menu_and_press("Right Down Return");
        return true;
    });
    ASSERT_TRUE(pump_until_done(person));
    ASSERT_TRUE(app().wait_until("main", "String(getSelection()).includes('Kiertue Helsinki')"));
    person = meanwhile([&] {
        // Two Downs reach Copy, the second Edit item.
        open_menu_and_press("Right Down Down Return");
        return true;
    });
    ASSERT_TRUE(pump_until_done(person));
    std::string text;
    // The text is kept from the last read so a failure shows what the clipboard held.
    EXPECT_TRUE(app().pump_until([&] { return (text = clipboard_text()).find("Kiertue Helsinki") != std::string::npos; }, std::chrono::seconds(20))) << text;
}

TEST_F(MenusOnDisplay, TheAboutDialogShowsAndClosesWithItsButton)
{
    auto person = meanwhile([&] {
        // Two Rights reach Help, and Down Return activates About, which opens a dialog titled
        // "About Talvo".
        open_menu_and_press("Right Right Down Return");
        auto const dialog = wait_for_window_named("About Talvo", 30);
        if (!dialog)
            return false;
        auto const geometry = window_geometry(*dialog);
        if (!geometry)
            return false;
        // The dialog's one button runs along its bottom.
        click_at(geometry->x + geometry->width / 2, geometry->y + geometry->height - 12);
        // This polls for up to 100 × 100 ms, about ten seconds, until the dialog is gone or no
        // longer viewable.
        for (int tries = 0; tries < 100; ++tries) {
            auto const now = window_geometry(*dialog);
            if (!now || !now->viewable)
                return true;
            usleep(100'000);
        }
        return false;
    });
    EXPECT_TRUE(pump_until_done(person));
    // The model records each shown dialog, and the last one must be About, closed with Ok.
    ASSERT_TRUE(app().pump_until([&] { return !app().desktop().shown_dialogs().empty(); }, std::chrono::seconds(20)));
    auto const& shown = app().desktop().shown_dialogs().back();
    EXPECT_EQ(shown.dialog.window_title, "About Talvo");
    EXPECT_EQ(shown.result, desktop::DialogResult::Ok);
}
