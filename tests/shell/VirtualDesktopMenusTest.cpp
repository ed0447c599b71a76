/*
 * Exercises the menus, accelerators, synthetic input, pop-ups and dialogs of VirtualDesktop
 * through a MenuDesktop fixture. Its single window class records every message its windows receive
 * and then passes the message on. Tests build windows with create, attach the three-menu bar from
 * make_bar, and drive input with clicks, key presses or send_input. They then call pump_pending,
 * because queued input and work posted from other threads reach the windows only when the loop
 * runs. Finally they read back the recorded messages by type and target, or the desktop's own
 * records of pop-ups, painted bars and dialogs.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/desktop/VirtualDesktop.h"

using namespace kesto::desktop;

namespace {

constexpr uint32_t SIZABLE = style::OVERLAPPED_WINDOW | style::VISIBLE;

// A desktop with one window class that records the messages its windows receive.
struct MenuDesktop {
    // The procedure captures this and writes to received, so a MenuDesktop must stay at the
    // address where it was built for as long as its desktop can deliver messages.
    explicit MenuDesktop(VirtualDesktop::Options options = {})
        : desktop(std::move(options))
    {
        (void)desktop.register_class({ "recording", [this](WindowHandle window, Message const& message, NextProcedure const& next) {
                                          // The message is recorded before next runs, so any
                                          // nested messages that next triggers are listed after
                                          // it.
                                          received.emplace_back(window, message);
                                          next(message);
                                      } });
    }

    // Without a parent, this makes a visible, sizable top-level window of 816 by 639 at position.
    // With a parent, it makes a visible 10 by 10 child at the parent's origin and ignores
    // position.
    WindowHandle create(Point position = { 100, 100 }, WindowHandle parent = NO_WINDOW)
    {
        CreateWindowParameters parameters { .class_name = "recording", .style = SIZABLE, .position = position, .size = Size { 816, 639 } };
        if (parent != NO_WINDOW) {
            parameters.style = style::CHILD | style::VISIBLE;
            parameters.parent = parent;
            parameters.position = Point {};
            parameters.size = Size { 10, 10 };
        }
        return desktop.create_window(parameters).value();
    }

    // Returns, in arrival order, the recorded messages of alternative T for window. Messages
    // cleared from received are no longer found.
    template<typename T>
    std::vector<T> messages_of(WindowHandle window) const
    {
        std::vector<T> found;
        for (auto const& [target, message] : received) {
            if (target == window && std::holds_alternative<T>(message))
                found.push_back(std::get<T>(message));
        }
        return found;
    }

    std::vector<uint32_t> commands_of(WindowHandle window) const
    {
        std::vector<uint32_t> ids;
        for (auto const& command : messages_of<CommandMessage>(window))
            ids.push_back(command.id);
        return ids;
    }

    // "File" opens Save (Ctrl+S, id 11) and a disabled Print (id 12); Quit (id 13) sits on
    // the bar itself; "Old" is a disabled submenu holding Export (id 14).
    MenuHandle make_bar()
    {
        // Three live menus result: the bar and two pop-ups, a count the destroy test relies on.
        MenuHandle const bar = desktop.create_menu();
        MenuHandle const file = desktop.create_popup_menu();
        MenuHandle const old = desktop.create_popup_menu();
        EXPECT_TRUE(desktop.insert_menu_item(file, 0, { .command_id = 11, .text = "&Save\tCtrl+S" }));
        EXPECT_TRUE(desktop.insert_menu_item(file, 1, { .type = MenuItemType::Separator }));
        EXPECT_TRUE(desktop.insert_menu_item(file, 2, { .command_id = 12, .text = "Print", .enabled = false }));
        EXPECT_TRUE(desktop.insert_menu_item(old, 0, { .command_id = 14, .text = "Export" }));
        EXPECT_TRUE(desktop.insert_menu_item(bar, 0, { .text = "&File", .submenu = file }));
        EXPECT_TRUE(desktop.insert_menu_item(bar, 1, { .command_id = 13, .text = "&Quit" }));
        // Old is disabled as a whole, so its enabled Export (14) still cannot be chosen through
        // it.
        EXPECT_TRUE(desktop.insert_menu_item(bar, 2, { .text = "Old", .enabled = false, .submenu = old }));
        return bar;
    }

    VirtualDesktop desktop;
    std::vector<std::pair<WindowHandle, Message>> received;
};

}

TEST(VirtualDesktopMenus, AMenuBarTakesItsHeightAtTheWindowsDpiFromTheClientArea)
{
    struct Case {
        uint32_t dpi;
        int32_t bar_height;
    };
    // The bar is 20 pixels at 96 DPI and scales by dpi / 96: 144 gives 30 and 120 gives 25.
    for (auto const test_case : { Case { 96, 20 }, Case { 144, 30 }, Case { 120, 25 } }) {
        VirtualDesktop::Options options;
        options.monitors = { { "\\\\.\\DISPLAY1", { 0, 0, 3840, 2160 }, { 0, 0, 3840, 2100 }, test_case.dpi, true } };
        MenuDesktop menus(options);
        auto& desktop = menus.desktop;
        WindowHandle const window = menus.create();
        Rect const outer = desktop.window_rect(window);
        Size const before = desktop.client_size(window);
        // Clearing drops the creation messages, so only the size message caused by set_menu is
        // counted.
        menus.received.clear();

        ASSERT_TRUE(desktop.set_menu(window, desktop.create_menu()));
        EXPECT_EQ(desktop.window_rect(window), outer) << "the outer rectangle stays";
        Size const with_bar = desktop.client_size(window);
        EXPECT_EQ(with_bar, (Size { before.width, before.height - test_case.bar_height })) << test_case.dpi;
        auto sizes = menus.messages_of<SizeMessage>(window);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].client_size, with_bar);
        // The client top now sits below the frame, caption and bar. Its distance from the outer
        // top equals the negated top of the rectangle adjust_window_rect computes for an empty
        // client with a menu at this DPI.
        EXPECT_EQ(desktop.client_to_screen(window, { 0, 0 }).y - outer.top, desktop.adjust_window_rect({}, SIZABLE, 0, true, test_case.dpi).top * -1);

        // Replacing the bar changes no size; taking it away gives the height back.
        ASSERT_TRUE(desktop.set_menu(window, desktop.create_menu()));
        // Still only one size message: replacing one bar with another keeps the client height.
        EXPECT_EQ(menus.messages_of<SizeMessage>(window).size(), 1u);
        ASSERT_TRUE(desktop.set_menu(window, NO_MENU));
        EXPECT_EQ(desktop.client_size(window), before);
        EXPECT_EQ(menus.messages_of<SizeMessage>(window).back().client_size, before);
    }
}

TEST(VirtualDesktopMenus, MenuBarsAreRefusedToChildrenAndUnknownMenus)
{
    MenuDesktop menus;
    auto& desktop = menus.desktop;
    WindowHandle const window = menus.create();
    WindowHandle const child = menus.create({}, window);
    // A child cannot take a menu bar, an unknown handle is refused, and removing position 0 of an
    // empty menu fails. Each error text is compared in full, code included.
    EXPECT_EQ(desktop.set_menu(child, desktop.create_menu()).error().message, "Child windows cannot have menus. (0x59C)");
    EXPECT_EQ(desktop.set_menu(window, 0x999).error().message, "Invalid menu handle. (0x579)");
    EXPECT_EQ(desktop.remove_menu_item(desktop.create_menu(), 0).error().message, "A menu item was not found. (0x5B0)");
    // The refused calls leave the window without a bar.
    EXPECT_EQ(desktop.window_menu(window), NO_MENU);
}

TEST(VirtualDesktopMenus, DestroyingAMenuOrItsWindowDestroysItsSubmenus)
{
    MenuDesktop menus;
    auto& desktop = menus.desktop;
    MenuHandle const bar = menus.make_bar();
    EXPECT_EQ(desktop.live_menu_count(), 3u);
    MenuHandle const file = desktop.menu_item_info(bar, 0)->submenu;
    // Removing an item leaves the submenu it opens alive.
    ASSERT_TRUE(desktop.remove_menu_item(bar, 0));
    EXPECT_TRUE(desktop.is_menu(file));
    // Destroying the bar also destroys Old, which is still an item's submenu, but not File, which
    // was detached. Only File remains, so the count is 1.
    desktop.destroy_menu(bar);
    EXPECT_EQ(desktop.live_menu_count(), 1u);
    desktop.destroy_menu(file);

    WindowHandle const window = menus.create();
    ASSERT_TRUE(desktop.set_menu(window, menus.make_bar()));
    // Destroying the window destroys its bar and both submenus, leaving no live menus.
    desktop.destroy_window(window);
    EXPECT_EQ(desktop.live_menu_count(), 0u);
}

TEST(VirtualDesktopMenus, ClicksReachTheWindowOnlyForEnabledCommandsOfItsBar)
{
    MenuDesktop menus;
    auto& desktop = menus.desktop;
    WindowHandle const window = menus.create();
    WindowHandle const other = menus.create({ 300, 300 });
    ASSERT_TRUE(desktop.set_menu(window, menus.make_bar()));
    menus.received.clear();
    // Save and Quit are clickable; Print is disabled, Export lies in a disabled submenu,
    // 99 is no item, and the other window has no bar.
    for (uint32_t id : { 11u, 12u, 13u, 14u, 99u })
        desktop.click_menu_item(window, id);
    // other has no bar, so a click on it finds no item.
    desktop.click_menu_item(other, 11);
    EXPECT_TRUE(menus.commands_of(window).empty()) << "clicks are input: they wait for the loop";
    // Only the pump delivers the queued clicks. Of the five, only Save (11) and Quit (13) become
    // commands, in the order they were clicked.
    desktop.pump_pending();
    EXPECT_EQ(menus.commands_of(window), (std::vector<uint32_t> { 11, 13 }));
    EXPECT_TRUE(menus.commands_of(other).empty());
    EXPECT_EQ(menus.messages_of<CommandMessage>(window)[0].source, CommandSource::Menu);
}

TEST(VirtualDesktopMenus, AcceleratorsMatchTheirExactModifiersBeforeDispatch)
{
    MenuDesktop menus;
    auto& desktop = menus.desktop;
    WindowHandle const window = menus.create();
    WindowHandle const child = menus.create({}, window);
    ASSERT_TRUE(desktop.set_menu(window, menus.make_bar()));
    using namespace accelerator_flag;
    // Each entry is flags, key and command id. The flags name the exact modifiers that must be
    // down, so Ctrl+S and Ctrl+Shift+S are separate entries.
    auto const table = desktop.create_accelerator_table({
        { VIRTUAL_KEY | CONTROL, 'S', 11 },
        { VIRTUAL_KEY | CONTROL | SHIFT, 'S', 20 },
        { VIRTUAL_KEY | ALT, virtual_key::F1 + 3, 21 },
        { VIRTUAL_KEY | CONTROL, 'P', 12 }, // Print is disabled in the bar
        { VIRTUAL_KEY, virtual_key::DELETE_KEY, 22 },
    });
    // The table belongs to the top-level window, yet presses on its child also go through it.
    desktop.set_window_accelerator_table(window, table);

    struct Case {
        uint8_t modifiers;
        uint16_t key;
        std::optional<uint32_t> command; // none: the key press reaches the window
        bool key_reaches_window;
    };
    // Ctrl+Alt+S matches no entry, because modifiers must match exactly, so the press reaches the
    // window as a plain key. Ctrl+P matches and is consumed, but its command 12 is disabled in the
    // bar, so neither a command nor the key press arrives.
    Case const cases[] = {
        { modifier::CONTROL, 'S', 11, false },
        { modifier::CONTROL | modifier::SHIFT, 'S', 20, false },
        { modifier::ALT, virtual_key::F1 + 3, 21, false },
        { modifier::NONE, virtual_key::DELETE_KEY, 22, false },
        { modifier::NONE, 'S', std::nullopt, true },
        { modifier::SHIFT, 'S', std::nullopt, true },
        { modifier::CONTROL | modifier::ALT, 'S', std::nullopt, true },
        { modifier::CONTROL, 'P', std::nullopt, false }, // used up, but the item is disabled
    };
    for (auto const& test_case : cases) {
        // Each key is tried on the window and on its child. Commands always go to the top-level
        // window, while key messages are checked on the target itself.
        for (WindowHandle target : { window, child }) {
            menus.received.clear();
            desktop.press_keys(target, test_case.modifiers, test_case.key);
            desktop.pump_pending();
            auto const commands = menus.commands_of(window);
            if (test_case.command) {
                ASSERT_EQ(commands.size(), 1u) << test_case.key;
                EXPECT_EQ(commands[0], *test_case.command);
                EXPECT_EQ(menus.messages_of<CommandMessage>(window)[0].source, CommandSource::Accelerator);
            } else {
                EXPECT_TRUE(commands.empty()) << test_case.key;
            }
            bool key_down_seen = false;
            // Only a press of the tested key counts; releases and modifier keys are ignored.
            for (auto const& key : menus.messages_of<KeyMessage>(target))
                key_down_seen |= key.virtual_key == test_case.key && key.pressed;
            EXPECT_EQ(key_down_seen, test_case.key_reaches_window) << test_case.key;
            EXPECT_FALSE(desktop.is_key_down(virtual_key::CONTROL)) << "every key came back up";
        }
    }

    // A minimized window takes no commands from its accelerators.
    desktop.show_window(window, ShowCommand::Minimize);
    menus.received.clear();
    desktop.press_keys(window, modifier::CONTROL, 'S');
    desktop.pump_pending();
    // Ctrl+S on the minimized window produces no command.
    EXPECT_TRUE(menus.commands_of(window).empty());
}

TEST(VirtualDesktopMenus, SyntheticInputGoesToTheFocusedWindowThroughItsAccelerators)
{
    MenuDesktop menus;
    auto& desktop = menus.desktop;
    WindowHandle const first = menus.create();
    WindowHandle const second = menus.create({ 400, 400 });
    // Only second has an accelerator table, which maps Ctrl+A to command 30.
    desktop.set_window_accelerator_table(second, desktop.create_accelerator_table({ { accelerator_flag::VIRTUAL_KEY | accelerator_flag::CONTROL, 'A', 30 } }));
    ASSERT_TRUE(desktop.set_foreground_window(first));
    menus.received.clear();

    // Each list holds four events: Ctrl, then the letter, then the same two keys in reverse order.
    // The second field tells the two halves apart.
    std::vector<KeyInput> const ctrl_c = { { virtual_key::CONTROL, false }, { 'C', false }, { 'C', true }, { virtual_key::CONTROL, true } };
    std::vector<KeyInput> const ctrl_a = { { virtual_key::CONTROL, false }, { 'A', false }, { 'A', true }, { virtual_key::CONTROL, true } };
    // send_input runs on another thread and reports that all 4 events were taken. They go to the
    // foreground window, first, but reach it only when this thread pumps.
    std::thread sender([&] { EXPECT_EQ(desktop.send_input(ctrl_c), 4u); });
    sender.join();
    desktop.pump_pending();
    ASSERT_EQ(menus.messages_of<KeyMessage>(first).size(), 4u);
    EXPECT_EQ(menus.messages_of<KeyMessage>(first)[1].virtual_key, static_cast<uint32_t>('C'));
    EXPECT_TRUE(menus.messages_of<KeyMessage>(second).empty());

    ASSERT_TRUE(desktop.set_foreground_window(second));
    EXPECT_EQ(desktop.foreground_window(), second);
    desktop.send_input(ctrl_a);
    desktop.pump_pending();
    EXPECT_EQ(menus.commands_of(second), std::vector<uint32_t> { 30 });
    // The A press becomes command 30 and is not dispatched, so second sees only 3 of the 4 key
    // events.
    EXPECT_EQ(menus.messages_of<KeyMessage>(second).size(), 3u) << "the translated press is not dispatched";

    std::vector<KeyInput> everything = ctrl_c;
    everything.insert(everything.end(), ctrl_a.begin(), ctrl_a.end());
    // sent_inputs keeps every event from both calls, in the order they were sent.
    EXPECT_EQ(desktop.sent_inputs(), everything);
}

TEST(VirtualDesktopMenus, PopupsReturnTheChosenEnabledItemOrNothing)
{
    MenuDesktop menus;
    auto& desktop = menus.desktop;
    WindowHandle const window = menus.create();
    MenuHandle const popup = desktop.create_popup_menu();
    MenuHandle const bar = menus.make_bar();
    // The pop-up reuses the bar's File submenu as its first item, so Save (11) and the disabled
    // Print (12) can be reached through it.
    ASSERT_TRUE(desktop.insert_menu_item(popup, 0, { .text = "File", .submenu = desktop.menu_item_info(bar, 0)->submenu }));
    ASSERT_TRUE(desktop.insert_menu_item(popup, 1, { .command_id = 40, .text = "&Rename" }));
    menus.received.clear();

    struct Case {
        std::optional<uint32_t> answer;
        std::optional<std::string> text;
        uint32_t expected;
    };
    // Matching by text ignores the & marker and the shortcut after the tab, as "Save" finding
    // "&Save\tCtrl+S" shows. Quit (13) lives on the bar, not in this pop-up, so answering 13
    // yields 0.
    Case const cases[] = {
        { std::nullopt, std::nullopt, 0 }, // no answer queued: dismissed at once
        { 40, std::nullopt, 40 },
        { 11, std::nullopt, 11 }, // inside a submenu
        { 12, std::nullopt, 0 }, // disabled
        { 13, std::nullopt, 0 }, // not in this pop-up
        { std::nullopt, "Rename", 40 },
        { std::nullopt, "Save", 11 },
        { std::nullopt, "Nothing", 0 },
    };
    for (auto const& test_case : cases) {
        // A queued text or answer applies only to the next track_popup_menu. A case with neither
        // leaves the pop-up to be dismissed, which returns 0.
        if (test_case.text)
            desktop.choose_in_next_popup(*test_case.text);
        else if (test_case.answer)
            desktop.answer_next_popup(test_case.answer);
        EXPECT_EQ(desktop.track_popup_menu(popup, { 500, 400 }, window), test_case.expected);
    }
    EXPECT_TRUE(menus.messages_of<CommandMessage>(window).empty()) << "the caller is told, not the window";
    // Every call with a valid owner is recorded, whether dismissed or not, so the count equals the
    // number of cases.
    ASSERT_EQ(desktop.shown_popup_count(), std::size(cases));
    ASSERT_TRUE(desktop.last_popup());
    auto const& shown = *desktop.last_popup();
    EXPECT_EQ(shown.owner, window);
    EXPECT_EQ(shown.screen_point, (Point { 500, 400 }));
    // The last case chose "Nothing", so the record shows 0.
    EXPECT_EQ(shown.chosen, 0u);
    ASSERT_EQ(shown.items.size(), 2u);
    // The File submenu's three items include its separator.
    EXPECT_EQ(shown.items[0].submenu.size(), 3u);
    // 0x1234 names no window, so nothing is shown or recorded and the count stays the same.
    EXPECT_EQ(desktop.track_popup_menu(popup, {}, 0x1234), 0u) << "no owner, no pop-up";
    EXPECT_EQ(desktop.shown_popup_count(), std::size(cases));
}

TEST(VirtualDesktopMenus, AWindowThatPaintsItsBarRecordsWhatItDrew)
{
    VirtualDesktop::Options options;
    MenuDesktop menus(options);
    auto& desktop = menus.desktop;
    WindowHandle const window = menus.create();
    ASSERT_TRUE(desktop.set_menu(window, menus.make_bar()));
    // Without custom colours, no painted record exists.
    EXPECT_FALSE(desktop.painted_menu_bar(window)) << "the system draws its default bar";
    uint32_t const draws = desktop.menu_bar_draw_count(window);

    // Distinct values let each checked field be traced back to the colour it came from.
    MenuBarColors const colors { { 1, 1, 1 }, { 2, 2, 2 }, { 3, 3, 3 }, { 4, 4, 4 }, { 5, 5, 5 } };
    desktop.set_menu_bar_colors(window, colors);
    // Hovering item 1 (Quit) makes it the hot item; the pump then repaints the bar.
    desktop.hover_menu_bar(window, 1);
    desktop.pump_pending();
    auto painted = desktop.painted_menu_bar(window);
    ASSERT_TRUE(painted);
    EXPECT_GT(desktop.menu_bar_draw_count(window), draws);
    EXPECT_EQ(painted->background, colors.background);
    EXPECT_EQ(painted->bottom_line, colors.bottom_line);
    ASSERT_EQ(painted->items.size(), 3u);
    // The & access-key marker is dropped from the drawn text.
    EXPECT_EQ(painted->items[0].text, "File");
    EXPECT_EQ(painted->items[0].background, colors.background);
    EXPECT_EQ(painted->items[0].text_color, colors.text);
    EXPECT_EQ(painted->items[1].background, colors.hot_background);
    EXPECT_EQ(painted->items[2].text_color, colors.disabled_text);
    EXPECT_FALSE(painted->items[0].access_key_underlined);
    EXPECT_TRUE(painted->items[0].centered_on_one_line);

    // A changed item shows after the next paint.
    auto quit = *desktop.menu_item_info(desktop.window_menu(window), 1);
    quit.enabled = false;
    ASSERT_TRUE(desktop.set_menu_item_info(desktop.window_menu(window), 1, quit));
    // Changing an item does not repaint: the record still shows Quit enabled until draw_menu_bar
    // runs.
    EXPECT_EQ(desktop.painted_menu_bar(window)->items[1].text_color, colors.text);
    desktop.draw_menu_bar(window);
    EXPECT_EQ(desktop.painted_menu_bar(window)->items[1].text_color, colors.disabled_text);

    // Clearing the colours goes back to the system bar and drops the record.
    desktop.set_menu_bar_colors(window, std::nullopt);
    EXPECT_FALSE(desktop.painted_menu_bar(window));
}

TEST(VirtualDesktopMenus, DialogsShownOnAnotherThreadAreRecordedOnTheLoop)
{
    VirtualDesktop desktop;
    // show_task_dialog returns Ok on the other thread, but the dialog is recorded only when the
    // loop pumps.
    std::thread shower([&] { EXPECT_EQ(desktop.show_task_dialog({ .window_title = "About", .content = "x" }), DialogResult::Ok); });
    shower.join();
    EXPECT_TRUE(desktop.shown_dialogs().empty());
    desktop.pump_pending();
    ASSERT_EQ(desktop.shown_dialogs().size(), 1u);
    EXPECT_EQ(desktop.shown_dialogs()[0].dialog.window_title, "About");
}
