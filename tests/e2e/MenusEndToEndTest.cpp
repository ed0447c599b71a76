/*
 * End-to-end tests of native menus driven from a page. The page uses the menu plugin to build a
 * window menu bar with an Edit submenu (a Check item with an accelerator, Select All and Cut) and
 * a separate pop-up menu, and routes every activation to one channel handler that pushes the item
 * id into `window.received`. The fixture loads that page into "main" and waits for it to finish
 * building. Each test then drives the desktop (clicks, key presses, a pre-armed pop-up choice) and
 * checks what the page recorded.
 */
#include "ApplicationFixture.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// The page builds a bar with an Edit menu (a Check item with an accelerator, Select All
// and Cut) and a pop-up menu, all reporting through one channel into `received`.
constexpr char const* MENUS_PAGE = R"(<!doctype html>
<title>menus</title>
<input id="field" value="hello world">
<script>
window.received = [];
window.built = (async () => {
  const k = window.__KESTO_INTERNALS__;
  const handler = '__CHANNEL__:' + k.transformCallback((m) => window.received.push(m.message));
  const [check] = await k.invoke('plugin:menu|new', { kind: 'Check', options: { id: 'wrap', text: 'Wrap', accelerator: 'Ctrl+Shift+W' }, handler });
  const [bar] = await k.invoke('plugin:menu|new', { kind: 'Menu', handler, options: {
    items: [{ text: 'Edit', items: [[check, 'Check'], { item: 'SelectAll' }, { item: 'Cut' }] }] } });
  await k.invoke('plugin:menu|set_as_window_menu', { rid: bar });
  const [popup] = await k.invoke('plugin:menu|new', { kind: 'Menu', handler, options: { items: [{ id: 'rename', text: 'Rename', handler }] } });
  window.isChecked = () => k.invoke('plugin:menu|is_checked', { rid: check });
  window.showPopup = () => k.invoke('plugin:menu|popup', { rid: popup, kind: 'Menu' });
  return true;
})();
</script>)";

// The tests of the suite share one application; the page gives "main" a menu bar of its own.
class MenusEndToEnd : public SharedApplication {
protected:
    // The base fixture's SetUp runs first and may fail fatally, in which case the application
    // cannot be used. After opening the page, the test waits for the builder to report true so
    // that every menu exists before a test looks up command ids.
    void SetUp() override
    {
        SharedApplication::SetUp();
        // A fatal assertion inside the base SetUp only leaves that function, so this check is what
        // stops the page from being opened on a broken application.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(open_page("/menus.html", MENUS_PAGE));
        // `window.built` is the page's async builder. It yields true only after all three `new`
        // calls and `set_as_window_menu` have run.
        ASSERT_EQ(app().evaluate("main", "window.built"), Json(true));
    }

    desktop::WindowHandle window() { return app().window_handle("main"); }

    // The command id that the bar's item with the text sends.
    uint32_t command(std::string const& text)
    {
        auto& desktop = app().desktop();
        // 0 stands for "no item with that text". The first test asserts against it before it
        // clicks anything.
        return desktop.find_menu_command(desktop.window_menu(window()), text).value_or(0);
    }
};

}

TEST_F(MenusEndToEnd, ClicksAcceleratorsAndPopupChoicesReachThePage)
{
    auto& desktop = app().desktop();
    ASSERT_NE(command("Wrap"), 0u);
    // Index [0] is the Edit entry of the bar and its submenu's [0] is the Check item. Its shown
    // text is the label and the accelerator joined by a tab.
    EXPECT_EQ(desktop.menu_tree(desktop.window_menu(window()))[0].submenu[0].info.text, "Wrap\tCtrl+Shift+W");

    // A click toggles the Check item: the page receives "wrap" once and the item reads as checked.
    desktop.click_menu_item(window(), command("Wrap"));
    ASSERT_TRUE(app().wait_until("main", "window.received.length === 1"));
    EXPECT_EQ(app().evaluate("main", "window.isChecked()"), Json(true));

    // The accelerator reaches the same item through the keyboard. It toggles the item back to
    // unchecked and sends a second "wrap".
    desktop.press_keys(window(), desktop::modifier::CONTROL | desktop::modifier::SHIFT, 'W');
    ASSERT_TRUE(app().wait_until("main", "window.received.length === 2"));
    EXPECT_EQ(app().evaluate("main", "window.isChecked()"), Json(false));

    // The choice is armed before `showPopup` opens the menu, so "Rename" is picked as soon as the
    // popup appears. The `popup` call itself answers null.
    desktop.choose_in_next_popup("Rename");
    EXPECT_EQ(app().evaluate("main", "window.showPopup()"), Json(nullptr));
    ASSERT_TRUE(app().wait_until("main", "window.received.length === 3"));
    // All three activations arrive in order on the one shared channel.
    EXPECT_EQ(app().evaluate("main", "window.received"), (Json { "wrap", "wrap", "rename" }));
}

TEST_F(MenusEndToEnd, SelectAllThenCutEmptiesTheFocusedField)
{
    // The field must hold focus so that the window menu's Select All and Cut act on it.
    ASSERT_TRUE(app().execute("main", "document.getElementById('field').focus()").has_value());
    ASSERT_TRUE(app().wait_until("main", "document.activeElement.id === 'field'"));
    auto& desktop = app().desktop();
    desktop.click_menu_item(window(), command("Select All"));
    // 11 is the length of the field's value "hello world", so this waits until the whole text is
    // selected.
    ASSERT_TRUE(app().wait_until("main", "document.getElementById('field').selectionEnd - document.getElementById('field').selectionStart === 11"));
    desktop.click_menu_item(window(), command("Cut"));
    // Cut removes the whole selection, which leaves the field empty.
    EXPECT_TRUE(app().wait_until("main", "document.getElementById('field').value === ''"));
}
