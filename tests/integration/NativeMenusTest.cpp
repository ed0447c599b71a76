/*
 * Integration tests for native menus, run through the application harness. Each test starts the
 * application, builds menu nodes through the shell's Menus API and attaches them to windows or
 * pop-ups. It then checks what the virtual desktop holds: menu trees, accelerator tables, bar draw
 * counts, painted colours and the key inputs sent. MenuFixture owns the harness and records the id
 * of each reported menu event in order. Clicks, key presses and theme changes go into the virtual
 * desktop, and the checks that follow them come after the harness pumps its loop. ItemChanges
 * counts native item updates and describe flattens a native menu to text, so tests can compare
 * what a change touched and what the bar shows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ApplicationHarness.h"
#include "CommandCall.h"

using namespace kesto;
using namespace kesto::shell::menu;
using test::ApplicationHarness;

namespace {

// Builds window settings with only the label set, for the extra windows the tests create beside
// "main".
config::WindowSettings window_settings(std::string label)
{
    config::WindowSettings settings;
    settings.label = std::move(label);
    return settings;
}

// The application started, with a recorder of the menu events.
struct MenuFixture {
    // Starts and sets up the harness before installing the event handler, so the shell's menus
    // exist when the handler is set; every event id then lands in events, in the order reported.
    explicit MenuFixture(ApplicationHarness::Options options = {})
        : harness(std::move(options))
    {
        harness.start_and_set_up();
        // The lambda captures this, so the fixture must outlive any event delivery; tests keep it
        // on the stack for their whole body.
        menus().set_event_handler([this](std::string const& id) { events.push_back(id); });
    }

    Menus& menus() { return harness.shell().menus(); }
    desktop::VirtualDesktop& desktop() { return harness.desktop(); }

    // Creates a node of the given kind and records a test failure carrying the creation error's
    // message when creation is refused.
    std::shared_ptr<MenuNode> make(MenuKind kind, MenuNodeOptions options = {})
    {
        auto node = menus().create(kind, std::move(options));
        EXPECT_TRUE(node) << node.error().message;
        return *node;
    }

    // Creates a top-level Menu holding the items in the order given, inserted at position 0 of the
    // empty menu.
    std::shared_ptr<MenuNode> menu_with(std::vector<std::shared_ptr<MenuNode>> const& items)
    {
        auto menu = make(MenuKind::Menu);
        EXPECT_TRUE(menus().insert(*menu, 0, items));
        return menu;
    }

    // Creates a Submenu with the given text and fills it the same way menu_with fills a Menu.
    std::shared_ptr<MenuNode> submenu(std::string text, std::vector<std::shared_ptr<MenuNode>> const& items)
    {
        auto node = make(MenuKind::Submenu, { .text = std::move(text) });
        EXPECT_TRUE(menus().insert(*node, 0, items));
        return node;
    }

    // The texts of the window's bar as the window system holds them.
    std::vector<std::string> bar_texts(std::string const& label)
    {
        std::vector<std::string> texts;
        // Reads the top-level entries of the native menu the desktop holds for the window, not the
        // Menus model, so the checks see what the window system shows.
        for (auto const& entry : desktop().menu_tree(desktop().window_menu(harness.window_handle(label))))
            texts.push_back(entry.info.text);
        return texts;
    }

    ApplicationHarness harness;
    std::vector<std::string> events;
};

}

TEST(NativeMenus, IdsComeFromOneCounterWhetherOrNotTheyAreGiven)
{
    // Ids are decimal counter values unless given: first takes one value, "save" still uses the
    // next one, so third is first + 2 (for example 7, 8 skipped as "save", then 9).
    MenuFixture fixture;
    auto first = fixture.make(MenuKind::MenuItem);
    auto named = fixture.make(MenuKind::Check, { .id = "save" });
    auto third = fixture.make(MenuKind::Menu);
    EXPECT_EQ(named->id(), "save");
    EXPECT_EQ(std::stoull(third->id()), std::stoull(first->id()) + 2);
    // A Menu is a container and gets command id 0, while items get distinct non-zero command ids.
    EXPECT_EQ(third->command_id(), 0u) << "a menu sends no command";
    EXPECT_NE(first->command_id(), named->command_id());
}

TEST(NativeMenus, TheApplicationMenuGoesToWindowsWithoutAMenuOfTheirOwn)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    // Each helper call makes a one-item bar whose item text names it, so bar_texts tells which
    // menu a window shows.
    auto const bar_of = [&](std::string const& text) { return fixture.menu_with({ fixture.make(MenuKind::MenuItem, { .text = text }) }); };
    auto own = bar_of("own");
    auto first_app = bar_of("app 1");
    auto second_app = bar_of("app 2");
    auto second_own = bar_of("second's own");
    auto third_app = bar_of("app 3");

    // set_window_menu answers the menu it replaced; main had none, so nullptr.
    EXPECT_EQ(menus.set_window_menu("main", own), nullptr);
    ASSERT_TRUE(fixture.harness.shell().create_window(window_settings("second")));
    // Setting the application menu answers the previous application menu (none yet) and goes only
    // to windows without their own menu: second gets it, main keeps "own".
    EXPECT_EQ(menus.set_app_menu(first_app), nullptr);
    EXPECT_EQ(fixture.bar_texts("main"), std::vector<std::string> { "own" });
    EXPECT_EQ(fixture.bar_texts("second"), std::vector<std::string> { "app 1" });

    // Later windows receive it; a new application menu replaces it where it shows.
    ASSERT_TRUE(fixture.harness.shell().create_window(window_settings("third")));
    EXPECT_EQ(fixture.bar_texts("third"), std::vector<std::string> { "app 1" });
    // Replacing the application menu answers the old one and updates every window that was showing
    // it, including third, created after first_app was set.
    EXPECT_EQ(menus.set_app_menu(second_app), first_app);
    EXPECT_EQ(fixture.bar_texts("second"), std::vector<std::string> { "app 2" });
    EXPECT_EQ(fixture.bar_texts("third"), std::vector<std::string> { "app 2" });
    EXPECT_EQ(fixture.bar_texts("main"), std::vector<std::string> { "own" });

    // A window menu set over the application menu answers the application menu and stays.
    EXPECT_EQ(menus.set_window_menu("second", second_own), second_app);
    EXPECT_EQ(menus.set_app_menu(third_app), second_app);
    EXPECT_EQ(fixture.bar_texts("second"), std::vector<std::string> { "second's own" });
    EXPECT_EQ(fixture.bar_texts("third"), std::vector<std::string> { "app 3" });

    // No such window: nothing changes.
    EXPECT_EQ(menus.set_window_menu("nowhere", first_app), nullptr);
    EXPECT_EQ(menus.window_menu("main"), own);
}

TEST(NativeMenus, AWindowMenuTakesTheBarsHeightFromTheClientAreaAndThePage)
{
    // The bar's height follows the monitor DPI: 20 pixels at 96 and 30 at 144, which is 20 scaled
    // by 144/96.
    for (uint32_t dpi : { 96u, 144u }) {
        ApplicationHarness::Options options;
        options.desktop.monitors[0].dpi = dpi;
        options.desktop.monitors[0].rect = { 0, 0, 3840, 2160 };
        options.desktop.monitors[0].work_area = { 0, 0, 3840, 2100 };
        // The large monitor and work area leave room so the window need not be resized by the work
        // area when the bar appears.
        MenuFixture fixture(options);
        auto const handle = fixture.harness.window_handle("main");
        auto const before = fixture.desktop().client_size(handle);
        fixture.menus().set_window_menu("main", fixture.menu_with({ fixture.make(MenuKind::MenuItem, { .text = "A" }) }));
        int32_t const bar = dpi == 96 ? 20 : 30;
        auto const after = fixture.desktop().client_size(handle);
        // The window keeps its outer size, so the client area shrinks by exactly the bar's height
        // while its width stays.
        EXPECT_EQ(after, (desktop::Size { before.width, before.height - bar })) << dpi;
        // The web view follows the new client area.
        EXPECT_EQ(fixture.harness.page("main")->bounds().height, static_cast<uint32_t>(after.height)) << dpi;
        EXPECT_EQ(fixture.desktop().children(handle).size(), 2u);
        // The first child window still fills the new client height, and the window keeps exactly
        // two children after the bar is added.
        EXPECT_EQ(fixture.desktop().window_rect(fixture.desktop().children(handle)[0]).height(), after.height);
    }
}

TEST(NativeMenus, ChangesShowInTheBarWithAcceleratorsAfterATab)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    // CmdOrCtrl is parsed into an accelerator that the native text shows as Ctrl.
    auto save = fixture.make(MenuKind::MenuItem, { .text = "&Save", .accelerator = parse_accelerator("CmdOrCtrl+Shift+S") });
    auto check = fixture.make(MenuKind::Check, { .text = "Wrap", .checked = true });
    auto file = fixture.submenu("&File", { save, check });
    menus.set_window_menu("main", fixture.menu_with({ file }));
    auto& desktop = fixture.desktop();
    auto const handle = fixture.harness.window_handle("main");

    auto tree = desktop.menu_tree(desktop.window_menu(handle));
    ASSERT_EQ(tree.size(), 1u);
    ASSERT_EQ(tree[0].submenu.size(), 2u);
    // The native text is the item text, a tab, then the accelerator, with the & access marker kept
    // as given.
    EXPECT_EQ(tree[0].submenu[0].info.text, "&Save\tCtrl+Shift+S");
    EXPECT_TRUE(tree[0].submenu[1].info.checked);
    // Only save has an accelerator, so the window's table holds one entry that maps to save's
    // command id.
    auto const entries = desktop.accelerator_entries(desktop.window_accelerator_table(handle));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].command_id, save->command_id());

    // Each setter updates the native menu in place: new text, disabled check, and no accelerator.
    menus.set_text(*save, "Save &As");
    menus.set_enabled(*check, false);
    menus.set_accelerator(*save, std::nullopt);
    tree = desktop.menu_tree(desktop.window_menu(handle));
    EXPECT_EQ(tree[0].submenu[0].info.text, "Save &As");
    EXPECT_FALSE(tree[0].submenu[1].info.enabled);
    // With the only accelerator gone, the window has no table at all rather than an empty one.
    EXPECT_EQ(desktop.window_accelerator_table(handle), desktop::NO_ACCELERATOR_TABLE);

    // Removing the submenu empties the bar; the native menus it used are freed.
    EXPECT_EQ(menus.remove_at(*menus.window_menu("main"), 0), file);
    EXPECT_TRUE(desktop.menu_tree(desktop.window_menu(handle)).empty());
    // One native menu remains live, the bar itself; File's native menu was freed with its removal.
    EXPECT_EQ(desktop.live_menu_count(), 1u);
    // File is not a child of itself, so removing it from itself fails with NOT_A_CHILD.
    EXPECT_EQ(menus.remove(*file, *file).error().message, NOT_A_CHILD);
}

namespace {

// Counts what happens to native menu items, as the presenter hears it.
struct ItemChanges final : desktop::DesktopObserver {
    // Each counter counts the native item notifications of one kind; the handle and position
    // arguments are ignored.
    size_t inserted { 0 };
    size_t changed { 0 };
    size_t removed { 0 };
    // Sum of all notifications, compared with how many items a step is expected to touch.
    size_t total() const { return inserted + changed + removed; }
    void menu_item_inserted(desktop::MenuHandle, uint32_t) override { ++inserted; }
    void menu_item_changed(desktop::MenuHandle, uint32_t) override { ++changed; }
    void menu_item_removed(desktop::MenuHandle, uint32_t) override { ++removed; }
};

// A native menu as text, whatever its handles: one line per item, indented per level.
std::string describe(std::vector<desktop::VirtualDesktop::MenuEntry> const& entries, std::string const& indent = {})
{
    std::string text;
    for (auto const& entry : entries) {
        text += indent + entry.info.text + (entry.info.enabled ? "" : " (disabled)") + (entry.info.checked ? " (checked)" : "") + " #" + std::to_string(entry.info.command_id) + "\n";
        text += describe(entry.submenu, indent + "  ");
    }
    return text;
}

}

TEST(NativeMenus, AChangeToALongBarTouchesOnlyTheItemsItChanges)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    auto& desktop = fixture.desktop();
    auto const handle = fixture.harness.window_handle("main");
    std::vector<std::shared_ptr<MenuNode>> items;
    // 2000 plain items make the bar long, so a change that rebuilt the whole bar would show up as
    // thousands of notifications instead of one or two.
    for (int index = 0; index < 2000; ++index)
        items.push_back(fixture.make(MenuKind::MenuItem, { .text = "item " + std::to_string(index) }));
    auto const save = fixture.make(MenuKind::MenuItem, { .text = "Save", .accelerator = parse_accelerator("Ctrl+S") });
    auto const shared = fixture.make(MenuKind::Check, { .text = "Shared" });
    auto const file = fixture.submenu("&File", { save, shared });
    // shared sits in File and in Inner at once, and Inner goes into File at position 2, after save
    // and shared.
    auto const inner = fixture.submenu("Inner", { shared });
    ASSERT_TRUE(menus.insert(*file, 2, { inner }));
    items.push_back(file);
    auto const bar = fixture.menu_with(items);
    menus.set_window_menu("main", bar);
    // The table and draw count are kept to check after the steps that no shortcut changed and that
    // the bar was redrawn.
    auto const table = desktop.window_accelerator_table(handle);
    uint32_t const draws = desktop.menu_bar_draw_count(handle);

    ItemChanges changes;
    desktop.add_observer(changes);
    // Each step names a change, the number of native item notifications it must cause, and whether
    // it must redraw the bar.
    struct Step {
        char const* what;
        std::function<void()> act;
        size_t touched;
        bool draws_bar;
    };
    // Changes to the bar's own items redraw the bar, while changes inside submenus touch only
    // their native items. Checking shared touches two items because it is shown twice, and
    // removing Inner touches only its entry in File.
    Step const steps[] = {
        { "append to the bar", [&] { ASSERT_TRUE(menus.insert(*bar, bar->children().size(), { fixture.make(MenuKind::MenuItem, { .text = "last" }) })); }, 1, true },
        { "insert into a submenu", [&] { ASSERT_TRUE(menus.insert(*inner, 0, { fixture.make(MenuKind::MenuItem, { .text = "deep" }) })); }, 1, false },
        // Shown twice: in File and in Inner.
        { "check a shared item", [&] { menus.set_checked(*shared, true); }, 2, false },
        { "rename a submenu", [&] { menus.set_text(*inner, "Inner 2"); }, 1, false },
        { "rename an item of the bar", [&] { menus.set_text(*items[1000], "middle"); }, 1, true },
        { "remove a submenu", [&] { ASSERT_TRUE(menus.remove(*file, *inner)); }, 1, false },
        { "take an item out of the bar", [&] { ASSERT_TRUE(menus.remove_at(*bar, 0)); }, 1, true },
    };
    for (auto const& step : steps) {
        // Assigning a fresh value resets the counts of the same object the desktop was given, so
        // it keeps counting for the next step.
        changes = {};
        uint32_t const draws_before = desktop.menu_bar_draw_count(handle);
        step.act();
        EXPECT_EQ(changes.total(), step.touched) << step.what;
        // Compares whether the draw count rose with whether the step is expected to redraw the
        // bar.
        EXPECT_EQ(desktop.menu_bar_draw_count(handle) > draws_before, step.draws_bar) << step.what;
    }
    desktop.remove_observer(changes);
    // No step added or removed an accelerator, so the window keeps the same table it had.
    EXPECT_EQ(desktop.window_accelerator_table(handle), table) << "no shortcut came or went";
    EXPECT_GT(desktop.menu_bar_draw_count(handle), draws);

    // What the bar shows is what the menu is: the same as a pop-up made from it afresh.
    menus.popup(*bar, "main", { 0, 0 });
    ASSERT_TRUE(desktop.last_popup());
    EXPECT_EQ(describe(desktop.menu_tree(desktop.window_menu(handle))), describe(desktop.last_popup()->items));
    // Two native menus remain after the pop-up closes: the bar and File, since Inner was removed.
    EXPECT_EQ(desktop.live_menu_count(), 2u) << "the bar and File; Inner's native menus were freed";

    // A shortcut that comes makes the table anew.
    menus.set_accelerator(*items[5], parse_accelerator("Ctrl+T"));
    EXPECT_EQ(desktop.accelerator_entries(desktop.window_accelerator_table(handle)).size(), 2u);
}

TEST(NativeMenus, ContainersRefuseMenusAndCycles)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    auto inner = fixture.submenu("inner", {});
    auto outer = fixture.submenu("outer", { inner });
    // Inserting outer into its own child would make a cycle, and so would inserting inner into
    // itself; both are refused.
    EXPECT_FALSE(menus.insert(*inner, 0, { outer }));
    EXPECT_FALSE(menus.insert(*inner, 0, { inner }));
    // A Menu cannot be a child of another container.
    EXPECT_FALSE(menus.insert(*outer, 0, { fixture.make(MenuKind::Menu) }));
    // None of the refused inserts left a child behind.
    EXPECT_EQ(inner->children().size(), 0u);
    // One item may sit in two menus.
    auto shared = fixture.make(MenuKind::MenuItem, { .text = "shared" });
    EXPECT_TRUE(menus.insert(*inner, 0, { shared }));
    EXPECT_TRUE(menus.insert(*outer, 0, { shared }));
    // outer now holds inner and shared, so one item can have two parents.
    EXPECT_EQ(outer->children().size(), 2u);
}

TEST(NativeMenus, SubmenusNestNoDeeperThanTheLimitWhereverTheyGo)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    // A chain of submenus, the outermost first.
    auto const chain = [&](size_t levels) {
        std::vector<std::shared_ptr<MenuNode>> nodes;
        for (size_t level = 0; level < levels; ++level)
            nodes.push_back(fixture.make(MenuKind::Submenu, { .text = "level " + std::to_string(level) }));
        for (size_t level = levels - 1; level > 0; --level)
            EXPECT_TRUE(menus.insert(*nodes[level - 1], 0, { nodes[level] }));
        return nodes;
    };
    auto const deep = chain(MAX_SUBMENU_DEPTH - 10);
    auto const bar = fixture.menu_with({ deep.front() });
    // The depth of the bottom of the chain counts every submenu above it, itself included; the
    // Menu bar adds no level, and the top's height equals the chain length.
    EXPECT_EQ(submenu_depth(*deep.back()), MAX_SUBMENU_DEPTH - 10);
    EXPECT_EQ(submenu_height(*deep.front()), MAX_SUBMENU_DEPTH - 10);

    // The depth of the item and of the place it goes add up.
    auto const ten = chain(10);
    auto const eleven = chain(11);
    // The bottom sits at depth 64 - 10 = 54, by the limit the message states, and eleven has
    // height 11, so 54 + 11 = 65 exceeds the limit. The insert is refused and leaves the bottom
    // empty.
    auto refused = menus.insert(*deep.back(), 0, { eleven.front() });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "submenus nest at most 64 levels deep; this item would make 65");
    EXPECT_TRUE(deep.back()->children().empty());
    // ten has height 10, so 54 + 10 = 64 just fits, and the bar's height becomes the limit.
    EXPECT_TRUE(menus.insert(*deep.back(), 0, { ten.front() }));
    EXPECT_EQ(submenu_height(*bar), MAX_SUBMENU_DEPTH);
    // Full: not a submenu more at the bottom, nor a level more above the top, while items
    // still go anywhere.
    EXPECT_FALSE(menus.insert(*ten.back(), 0, { fixture.make(MenuKind::Submenu) }));
    auto const above = fixture.make(MenuKind::Submenu);
    EXPECT_FALSE(menus.insert(*above, 0, { deep.front() }));
    EXPECT_TRUE(menus.insert(*ten.back(), 0, { fixture.make(MenuKind::MenuItem, { .text = "leaf" }) }));

    // Taken out, the chain leaves room again; shared, it counts by its deepest place.
    ASSERT_TRUE(menus.remove(*deep.back(), *ten.front()));
    EXPECT_TRUE(menus.insert(*above, 0, { deep.front() }));
    EXPECT_EQ(submenu_depth(*deep.back()), MAX_SUBMENU_DEPTH - 9);
    // Through shallow, deep[5] sits at depth 1 and the bottom at depth 50, but depth uses the
    // deepest path, which stays 55.
    auto const shallow = fixture.menu_with({ deep[5] });
    EXPECT_EQ(submenu_depth(*deep.back()), MAX_SUBMENU_DEPTH - 9) << "the deepest way up counts";
    // At depth 55, adding ten would make 65, so it is refused.
    EXPECT_FALSE(menus.insert(*deep.back(), 0, { ten.front() }));
}

TEST(NativeMenus, ContainersLetGoOfTheirChildrenWhenTheyGo)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    auto const kept = fixture.make(MenuKind::MenuItem, { .text = "kept" });
    std::weak_ptr<MenuNode> inner_watch;
    {
        auto inner = fixture.submenu("inner", { kept });
        inner_watch = inner;
        auto outer = fixture.submenu("outer", { inner, kept });
        EXPECT_EQ(kept->parents().size(), 2u);
    }
    // When outer was destroyed it released inner, and inner's own destruction removed it from
    // kept's parent list, leaving no dangling entries.
    EXPECT_TRUE(inner_watch.expired());
    EXPECT_TRUE(kept->parents().empty()) << "no container that is gone stays listed";
    auto const again = fixture.submenu("again", { kept });
    // parents() lists raw pointers to the live containers, here only again.
    EXPECT_EQ(kept->parents(), std::vector<MenuNode*> { again.get() });
    EXPECT_TRUE(menus.remove_at(*again, 0));
    // Taking the item out with remove_at also drops the container from its parents.
    EXPECT_TRUE(kept->parents().empty());
}

TEST(NativeMenus, ClicksAcceleratorsAndPopupChoicesFlipChecksAndReportTheId)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    auto check = fixture.make(MenuKind::Check, { .id = "wrap", .text = "Wrap", .accelerator = parse_accelerator("Ctrl+W") });
    auto plain = fixture.make(MenuKind::MenuItem, { .id = "plain", .text = "Plain" });
    auto disabled = fixture.make(MenuKind::MenuItem, { .id = "off", .text = "Off", .enabled = false });
    menus.set_window_menu("main", fixture.menu_with({ check, plain, disabled }));
    auto& desktop = fixture.desktop();
    auto const handle = fixture.harness.window_handle("main");

    // Clicking a check item flips its state after the loop is pumped, and the native check mark is
    // updated to match.
    desktop.click_menu_item(handle, check->command_id());
    fixture.harness.pump();
    EXPECT_TRUE(check->checked());
    EXPECT_TRUE(desktop.menu_tree(desktop.window_menu(handle))[0].info.checked) << "the native mark follows";
    // The Ctrl+W accelerator acts like a click: it flips the check back and reports "wrap" again.
    desktop.press_keys(handle, desktop::modifier::CONTROL, 'W');
    fixture.harness.pump();
    EXPECT_FALSE(check->checked());
    // The disabled item's click reports nothing; only the plain item's id follows in the events.
    desktop.click_menu_item(handle, disabled->command_id());
    desktop.click_menu_item(handle, plain->command_id());
    fixture.harness.pump();

    auto popup = fixture.menu_with({ fixture.make(MenuKind::MenuItem, { .id = "rename", .text = "Rename" }) });
    // The choice applies to the next pop-up only: the first pop-up reports "rename" and the second
    // closes without a choice.
    desktop.choose_in_next_popup("Rename");
    menus.popup(*popup, "main", { 10, 10 });
    menus.popup(*popup, "main", { 10, 10 });
    // No window is labelled "nowhere", so no pop-up is shown; the shown count stays 2.
    menus.popup(*popup, "nowhere", { 10, 10 });
    EXPECT_EQ(fixture.events, (std::vector<std::string> { "wrap", "wrap", "plain", "rename" }));
    ASSERT_EQ(desktop.shown_popup_count(), 2u) << "no window, no pop-up";
    // Showing a pop-up leaves main as the foreground window.
    EXPECT_EQ(desktop.foreground_window(), handle);
    // Only the bar's native menu stays live; each pop-up's native menus are freed when it closes.
    EXPECT_EQ(desktop.live_menu_count(), 1u) << "pop-up menus are freed when they close";
    // The key press that made the accelerator never reached the page; its release does.
    auto const& keys = fixture.harness.page("main")->key_events();
    // The Ctrl+W press was taken as an accelerator and not passed to the page, while its release
    // still reaches the page once.
    EXPECT_EQ(std::ranges::count_if(keys, [](auto const& key) { return key.virtual_key == 'W' && key.pressed; }), 0);
    EXPECT_EQ(std::ranges::count_if(keys, [](auto const& key) { return key.virtual_key == 'W' && !key.pressed; }), 1);
}

TEST(NativeMenus, EditingItemsSendTheirKeysToThePageThroughTheFocusedWindow)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    // Without text a predefined item takes a default text; with text it keeps the given text.
    auto select_all = fixture.make(MenuKind::Predefined, { .predefined = PredefinedItem { PredefinedKind::SelectAll } });
    auto cut = fixture.make(MenuKind::Predefined, { .text = "Cut it", .predefined = PredefinedItem { PredefinedKind::Cut } });
    EXPECT_EQ(select_all->text(), "Select &All");
    EXPECT_EQ(cut->text(), "Cut it");
    menus.set_window_menu("main", fixture.menu_with({ select_all, cut }));
    auto& desktop = fixture.desktop();
    auto const handle = fixture.harness.window_handle("main");

    // Each editing item sends Ctrl, then its key, then both releases, through the system input;
    // KeyInput's flag is true for a release.
    desktop.click_menu_item(handle, select_all->command_id());
    desktop.click_menu_item(handle, cut->command_id());
    fixture.harness.pump();
    using desktop::KeyInput;
    using desktop::virtual_key::CONTROL;
    EXPECT_EQ(desktop.sent_inputs(), (std::vector<KeyInput> { { CONTROL, false }, { 'A', false }, { 'A', true }, { CONTROL, true }, { CONTROL, false }, { 'X', false }, { 'X', true }, { CONTROL, true } }));
    auto const& keys = fixture.harness.page("main")->key_events();
    // The page receives those 8 inputs through the focused window; in KeyEvent the flag is
    // pressed, so keys[1] is A pressed with Ctrl held and keys[3] is Ctrl released.
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys[1], (webview::KeyEvent { .virtual_key = 'A', .pressed = true, .control = true }));
    EXPECT_EQ(keys[3], (webview::KeyEvent { .virtual_key = CONTROL, .pressed = false }));
    EXPECT_EQ(keys[5].virtual_key, 'X');
}

TEST(NativeMenus, WindowItemsActOnTheWindowOfTheMenu)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    // Makes a predefined item of the given kind with its default text.
    auto const item = [&](PredefinedKind kind) { return fixture.make(MenuKind::Predefined, { .predefined = PredefinedItem { kind } }); };
    auto minimize = item(PredefinedKind::Minimize);
    auto maximize = item(PredefinedKind::Maximize);
    auto hide = item(PredefinedKind::Hide);
    auto fullscreen = item(PredefinedKind::Fullscreen);
    auto close = item(PredefinedKind::CloseWindow);
    auto menu = fixture.menu_with({ minimize, maximize, hide, fullscreen, close });
    ASSERT_TRUE(fixture.harness.shell().create_window(window_settings("second")));
    // The application menu reaches both windows, so the same items act on whichever window's bar
    // was clicked.
    menus.set_app_menu(menu);
    auto& desktop = fixture.desktop();
    auto const main = fixture.harness.window_handle("main");
    auto const second = fixture.harness.window_handle("second");

    // Maximize from second's bar maximizes second only and leaves main as it was.
    desktop.click_menu_item(second, maximize->command_id());
    fixture.harness.pump();
    EXPECT_TRUE(desktop.is_maximized(second));
    EXPECT_FALSE(desktop.is_maximized(main));
    desktop.click_menu_item(second, minimize->command_id());
    // Fullscreen is clicked on main but only checked through the event count.
    desktop.click_menu_item(main, fullscreen->command_id());
    fixture.harness.pump();
    EXPECT_TRUE(desktop.is_minimized(second));
    desktop.click_menu_item(second, hide->command_id());
    fixture.harness.pump();
    EXPECT_FALSE(desktop.is_visible(second));
    // Close goes through the close request: nobody prevents it, so the window goes.
    desktop.click_menu_item(second, close->command_id());
    fixture.harness.pump();
    EXPECT_EQ(fixture.harness.shell().window("second"), nullptr);
    EXPECT_NE(fixture.harness.shell().window("main"), nullptr);
    // Each of the five predefined clicks also reported an event: maximize, minimize, fullscreen,
    // hide and close.
    EXPECT_EQ(fixture.events.size(), 5u);
}

TEST(NativeMenus, QuitEndsTheLoopAndAboutShowsItsDialogOffTheLoop)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    AboutMetadata metadata;
    metadata.name = "Talvo";
    metadata.version = "1.0.0";
    // The About item carries the metadata its dialog shows.
    auto about = fixture.make(MenuKind::Predefined, { .predefined = PredefinedItem { PredefinedKind::About, metadata } });
    auto quit = fixture.make(MenuKind::Predefined, { .predefined = PredefinedItem { PredefinedKind::Quit } });
    menus.set_window_menu("main", fixture.menu_with({ about, quit }));
    auto& desktop = fixture.desktop();
    auto const handle = fixture.harness.window_handle("main");

    desktop.click_menu_item(handle, about->command_id());
    // The dialog is waited for with pump_until instead of a single pump, since it is shown off the
    // loop and may take more than one pass to appear.
    ASSERT_TRUE(fixture.harness.pump_until([&] { return !desktop.shown_dialogs().empty(); }));
    auto const& shown = desktop.shown_dialogs().front().dialog;
    // The title is "About " followed by the name, the content has one labelled line per field, and
    // the dialog is owned by the clicked window.
    EXPECT_EQ(shown.window_title, "About Talvo");
    EXPECT_EQ(shown.content, "Name: Talvo\nVersion: 1.0.0\n");
    EXPECT_EQ(shown.owner, handle);

    desktop.click_menu_item(handle, quit->command_id());
    fixture.harness.pump();
    // Quit ends the harness loop with exit code 0.
    EXPECT_TRUE(fixture.harness.loop_ended());
    EXPECT_EQ(desktop.exit_code(), 0);
}

TEST(NativeMenus, DarkWindowsPaintTheirBarInTheDarkColours)
{
    ApplicationHarness::Options options;
    options.desktop.theme = desktop::Theme::Dark;
    MenuFixture fixture(options);
    auto& menus = fixture.menus();
    auto disabled = fixture.make(MenuKind::MenuItem, { .text = "&Off", .enabled = false });
    menus.set_window_menu("main", fixture.menu_with({ fixture.make(MenuKind::MenuItem, { .text = "&On" }), disabled }));
    auto& desktop = fixture.desktop();
    auto const handle = fixture.harness.window_handle("main");
    // Hovering item 0 makes the bar repaint with that item highlighted.
    desktop.hover_menu_bar(handle, 0);
    fixture.harness.pump();

    auto painted = desktop.painted_menu_bar(handle);
    ASSERT_TRUE(painted);
    desktop::Rgb const background { 43, 43, 43 };
    // The dark bar is painted in one background colour, and its bottom line uses the same colour.
    EXPECT_EQ(painted->background, background);
    EXPECT_EQ(painted->bottom_line, background);
    ASSERT_EQ(painted->items.size(), 2u);
    EXPECT_EQ(painted->items[0].background, (desktop::Rgb { 65, 65, 65 }));
    EXPECT_EQ(painted->items[0].text_color, (desktop::Rgb { 255, 255, 255 }));
    // The hovered item gets its own background and white text; the & marker is dropped and its
    // access key is not underlined.
    EXPECT_EQ(painted->items[0].text, "On");
    EXPECT_FALSE(painted->items[0].access_key_underlined);
    EXPECT_EQ(painted->items[1].background, background);
    // The disabled item keeps the bar's background and is drawn in a dimmer text colour.
    EXPECT_EQ(painted->items[1].text_color, (desktop::Rgb { 109, 109, 109 }));

    // Back to the light theme: the system's own bar.
    desktop.change_system_theme(desktop::Theme::Light);
    fixture.harness.pump();
    EXPECT_FALSE(desktop.painted_menu_bar(handle));
    EXPECT_FALSE(desktop.menu_bar_colors(handle));
}

TEST(NativeMenus, TheBarFollowsTheThemeTheApplicationSets)
{
    MenuFixture fixture;
    auto& menus = fixture.menus();
    menus.set_window_menu("main", fixture.menu_with({ fixture.make(MenuKind::MenuItem, { .text = "&On" }) }));
    auto& desktop = fixture.desktop();
    auto const handle = fixture.harness.window_handle("main");
    // The default system theme is light, so the bar starts with no custom colours.
    ASSERT_FALSE(desktop.menu_bar_colors(handle));

    struct Case {
        Json theme;
        bool dark;
    };
    // Each case differs from the one before, so every call changes the look and must redraw the
    // bar.
    Case const cases[] = {
        { "dark", true },
        { "light", false },
        { "dark", true },
        // Null follows the system again, which is light.
        { nullptr, false },
    };
    for (auto const& test_case : cases) {
        uint32_t const draws = desktop.menu_bar_draw_count(handle);
        // Not granted to pages: the handler is called as the transport would once granted.
        EXPECT_EQ(test::call_handler(fixture.harness, "main", "app", "set_app_theme", { { "theme", test_case.theme } }), test::ok("null"));
        EXPECT_EQ(desktop.menu_bar_colors(handle).has_value(), test_case.dark) << test_case.theme;
        EXPECT_EQ(desktop.has_dark_title_bar(handle), test_case.dark) << test_case.theme;
        EXPECT_GT(desktop.menu_bar_draw_count(handle), draws) << "the bar is drawn again";
    }
}

TEST(NativeMenus, ImagesThatCannotBecomeAPictureAreRefused)
{
    MenuFixture fixture;
    // The broken image claims 10 by 10 pixels but holds 3 bytes, which cannot be RGBA; the good
    // one holds 16 bytes, 2 × 2 pixels × 4.
    auto broken = std::make_shared<Image const>(Image::unchecked({ 1, 2, 3 }, 10, 10));
    auto good = std::make_shared<Image const>(Image::unchecked(std::vector<uint8_t>(16), 2, 2));
    // Creating an Icon item with the broken image is refused with the RGBA length error, before
    // any item exists.
    auto created = fixture.menus().create(MenuKind::Icon, { .text = "x", .icon = MenuIcon { broken } });
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, "RGBA buffer length 3 is not a multiple of 4");
    auto icon = fixture.make(MenuKind::Icon, { .text = "x", .icon = MenuIcon { good } });
    // A refused set_icon keeps the earlier image, so the native entry still shows good.
    EXPECT_FALSE(fixture.menus().set_icon(*icon, MenuIcon { broken }));
    fixture.menus().set_window_menu("main", fixture.menu_with({ icon }));
    auto const handle = fixture.harness.window_handle("main");
    EXPECT_EQ(fixture.desktop().menu_tree(fixture.desktop().window_menu(handle))[0].info.bitmap, good);
    // A native icon name shows no picture here.
    ASSERT_TRUE(fixture.menus().set_icon(*icon, MenuIcon { NativeIcon { "User" } }));
    EXPECT_EQ(fixture.desktop().menu_tree(fixture.desktop().window_menu(handle))[0].info.bitmap, nullptr);
}
