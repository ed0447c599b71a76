/*
 * Drives the menu plugin's commands through the harness transport as the main page would, and
 * checks both the replies and what the virtual desktop shows. The MenuCommands fixture starts the
 * application and wraps invoke with helpers that expect success or failure. Its readers list a
 * container's children, scrape the callback scripts the page ran, and walk a window's native menu
 * tree. Node references come back as arrays holding the rid first and the id second, and `items`
 * adds the kind third. MenuCommandsAtHighDpi reruns the same setup with a scaled first monitor to
 * check popup positions.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ApplicationHarness.h"

using namespace kesto;
using test::ApplicationHarness;

namespace {

std::string channel(uint32_t callback_id)
{
    // Builds the string form of a channel that `new` takes as a handler, for example 41 gives
    // "__CHANNEL__:41". Activations of an item are delivered to that callback id.
    return "__CHANNEL__:" + std::to_string(callback_id);
}

// The application with its main page; calls go through the transport as the page's would.
class MenuCommands : public ::testing::Test {
protected:
    // The default options give the standard virtual desktop; MenuCommandsAtHighDpi passes its own.
    explicit MenuCommands(ApplicationHarness::Options options = {})
        : harness(std::move(options))
    {
        // Setup runs in the constructor so every test starts with a running application and a
        // "main" page.
        harness.start_and_set_up();
    }

    test::InvokeResult invoke(std::string const& command, Json const& payload, std::string const& webview = "main")
    {
        // Command names are prefixed with the plugin, so "new" travels as "plugin:menu|new".
        return harness.invoke(webview, "plugin:menu|" + command, payload);
    }

    Json ok(std::string const& command, Json const& payload = Json::object(), std::string const& webview = "main")
    {
        auto result = invoke(command, payload, webview);
        // This check is non-fatal, so a failed call is reported and the test goes on with whatever
        // JSON came back.
        EXPECT_TRUE(result.ok()) << command << " " << to_json_text(payload) << ": " << result.text();
        return result.json;
    }

    std::string error(std::string const& command, Json const& payload = Json::object())
    {
        auto result = invoke(command, payload);
        EXPECT_TRUE(result.is_error()) << command << " " << to_json_text(payload) << ": " << result.text();
        // An error carried as a JSON string is unwrapped so messages compare as plain text; any
        // other reply falls back to its raw text.
        return result.json.is_string() ? result.json.get<std::string>() : result.text();
    }

    // [rid, id] of a new node of the kind.
    Json make(std::string const& kind, Json options = Json::object(), uint32_t handler = 1)
    {
        // Every node gets a handler channel. Callback id 1 is the default, and the tests never
        // read from it.
        return ok("new", { { "kind", kind }, { "options", std::move(options) }, { "handler", channel(handler) } });
    }

    uint32_t rid_of(Json const& reference) { return reference[0].get<uint32_t>(); }

    // The kinds and texts of a container's children, read back through `items` and `text`.
    std::vector<std::string> describe(uint32_t rid, std::string const& kind = "Menu")
    {
        std::vector<std::string> described;
        // Each listed child is [rid, id, kind]. text needs the kind alongside the rid, so the
        // listed kind is passed back in. Every call to `items` hands out references, which adds
        // holds on the children's handles.
        for (auto const& item : ok("items", { { "rid", rid }, { "kind", kind } })) {
            std::string const item_kind = item[2].get<std::string>();
            described.push_back(item_kind + ":" + ok("text", { { "rid", item[0] }, { "kind", item_kind } }).get<std::string>());
        }
        return described;
    }

    // The messages a page callback received through its channel, as JSON texts. Messages
    // sent in one turn of the loop reach the page in one evaluation.
    std::vector<std::string> channel_messages(uint32_t callback_id)
    {
        // This is the start of the script the runtime evaluates for each message to callback_id;
        // the message's JSON runs from there up to ", index: ".
        std::string const prefix = "window.__KESTO_INTERNALS__.runCallback(" + std::to_string(callback_id) + ", { message: ";
        std::vector<std::string> messages;
        for (auto const& script : harness.page("main")->executed_scripts()) {
            // Searching again from at + 1 finds every occurrence, since several messages sent in
            // one loop turn share one script.
            for (size_t at = script.find(prefix); at != std::string::npos; at = script.find(prefix, at + 1)) {
                auto const start = at + prefix.size();
                // For an item whose id is save, the extracted text is the JSON string "\"save\"".
                messages.push_back(script.substr(start, script.find(", index: ", start) - start));
            }
        }
        return messages;
    }

    std::vector<desktop::VirtualDesktop::MenuEntry> bar(std::string const& label = "main")
    {
        // Maps the label to its native window, takes the menu attached to it, and returns the
        // desktop's tree of entries for that menu.
        return harness.desktop().menu_tree(harness.desktop().window_menu(harness.window_handle(label)));
    }

    ApplicationHarness harness;
};

}

TEST_F(MenuCommands, NewMakesEachKindWithItsDefaults)
{
    auto const first = make("MenuItem");
    auto const second = make("MenuItem");
    // Generated ids are decimal strings from one shared counter, so two consecutive `new` calls
    // differ by exactly one.
    EXPECT_EQ(std::stoull(second[1].get<std::string>()), std::stoull(first[1].get<std::string>()) + 1) << "one counter";
    EXPECT_EQ(ok("text", { { "rid", first[0] }, { "kind", "MenuItem" } }), "");
    EXPECT_EQ(ok("is_enabled", { { "rid", first[0] }, { "kind", "MenuItem" } }), true);

    struct Case {
        char const* kind;
        Json options;
        char const* text;
        std::optional<bool> enabled;
        std::optional<bool> checked;
    };
    // An empty enabled or checked field means that query is not asked for the kind. Predefined
    // items take default texts with a mnemonic marker unless text overrides them, and a
    // Separator's text is empty. The checked option on a plain MenuItem makes no check state to
    // query.
    Case const cases[] = {
        { "Submenu", Json::object(), "", true, std::nullopt },
        { "Submenu", { { "text", "More" }, { "enabled", false }, { "icon", "Folder" } }, "More", false, std::nullopt },
        { "MenuItem", { { "text", "Save" }, { "accelerator", "Ctrl+S" }, { "checked", true } }, "Save", true, std::nullopt },
        { "Check", Json::object(), "", true, false },
        { "Check", { { "text", "Wrap" }, { "checked", true }, { "enabled", false } }, "Wrap", false, true },
        { "Icon", { { "text", "Me" } }, "Me", true, std::nullopt },
        { "Predefined", { { "item", "Copy" } }, "&Copy", std::nullopt, std::nullopt },
        { "Predefined", { { "item", "Quit" }, { "text", "Leave" } }, "Leave", std::nullopt, std::nullopt },
        { "Predefined", { { "item", { { "About", nullptr } } } }, "&About", std::nullopt, std::nullopt },
        { "Predefined", { { "item", "Separator" } }, "", std::nullopt, std::nullopt },
    };
    for (auto const& test_case : cases) {
        auto const reference = make(test_case.kind, test_case.options);
        Json const handle = { { "rid", reference[0] }, { "kind", test_case.kind } };
        EXPECT_EQ(ok("text", handle), test_case.text) << test_case.kind << " " << test_case.options;
        if (test_case.enabled) {
            EXPECT_EQ(ok("is_enabled", handle), *test_case.enabled) << test_case.kind;
        }
        if (test_case.checked) {
            // is_checked takes only the rid, with no kind.
            EXPECT_EQ(ok("is_checked", { { "rid", reference[0] } }), *test_case.checked);
        }
    }
    // An id given in the options replaces the counter's id, for containers and predefined items
    // alike.
    EXPECT_EQ(make("Menu", { { "id", "top" } })[1], "top");
    EXPECT_EQ(make("Predefined", { { "id", "copy" }, { "item", "Copy" } })[1], "copy") << "every kind takes its id";
}

TEST_F(MenuCommands, ItemPayloadsTakeTheFirstFormThatFits)
{
    auto const existing = make("Check", { { "text", "Held" } });
    auto const menu = make("Menu");
    struct Case {
        Json payload;
        char const* described;
    };
    // Object payloads are matched against the forms in a fixed order, and the first that fits
    // wins. checked makes a Check even beside an icon, items makes a Submenu, icon makes an Icon,
    // item makes a Predefined whatever else is present, and plain text makes a MenuItem. A [rid,
    // kind] pair appends an existing node.
    Case const cases[] = {
        { { { "text", "A" }, { "checked", false } }, "Check:A" },
        { { { "text", "A" }, { "items", Json::array() } }, "Submenu:A" },
        { { { "text", "A" } }, "MenuItem:A" },
        { { { "text", "A" }, { "icon", "User" } }, "Icon:A" },
        { { { "text", "A" }, { "icon", "User" }, { "checked", true } }, "Check:A" },
        { { { "item", "Cut" } }, "Predefined:Cu&t" },
        { { { "item", "Cut" }, { "text", "A" }, { "checked", true } }, "Predefined:A" },
        { Json::array({ existing[0], "Check" }), "Check:Held" },
        // The same records as arrays of their fields in order.
        { Json::array({ "Paste" }), "Predefined:&Paste" },
        { Json::array({ nullptr, nullptr, "A", true }), "Check:A" },
        { Json::array({ nullptr, "i", "A", "Add" }), "Icon:A" },
        { Json::array({ nullptr, "A", nullptr, Json::array() }), "Submenu:A" },
        { Json::array({ channel(9), "p", "A", false, "Ctrl+P" }), "MenuItem:A" },
    };
    std::vector<std::string> expected;
    for (auto const& test_case : cases) {
        // append returns null. Each case adds one child, so the expected list grows in step.
        EXPECT_EQ(ok("append", { { "rid", menu[0] }, { "kind", "Menu" }, { "items", Json::array({ test_case.payload }) } }), nullptr) << test_case.payload;
        expected.push_back(test_case.described);
    }
    EXPECT_EQ(describe(rid_of(menu)), expected);

    // None of these fits a form. A number, a bare string (unlike the one-element array), an object
    // holding only checked, a seven-field array, and a non-string text are all refused.
    for (Json const& unfit : { Json(5), Json("Copy"), Json { { "checked", true } }, Json::array({ 1, 2, 3, 4, 5, 6, 7 }), Json { { "text", 5 } } }) {
        auto const message = error("append", { { "rid", menu[0] }, { "kind", "Menu" }, { "items", Json::array({ Json { { "text", "fine" } }, unfit }) } });
        // The index counts within the items array, so the unfit entry after a valid one is
        // reported at index 1.
        EXPECT_TRUE(message.starts_with("invalid args `items` for command `append`: the item at index 1 matches none of the item payload forms at line 1 column ")) << message;
    }
    // The valid first item was not appended either, because argument errors reject the whole call
    // before any item is added.
    EXPECT_EQ(describe(rid_of(menu)).size(), expected.size()) << "an argument error appends nothing";
}

TEST_F(MenuCommands, ContainersAddRemoveAndHandOutReferences)
{
    auto const menu = make("Menu", { { "items", Json::array({ { { "id", "a" }, { "text", "A" } }, { { "id", "b" }, { "text", "B" } } }) } });
    Json const handle = { { "rid", menu[0] }, { "kind", "Menu" } };
    // The order is traced step by step. After prepend the menu is [P1,P2,A,B]. Inserting at
    // position 3 puts I1 and I2 between A and B, and append then adds Z at the end.
    ok("prepend", { { "rid", menu[0] }, { "kind", "Menu" }, { "items", Json::array({ { { "text", "P1" } }, { { "text", "P2" } } }) } });
    ok("insert", { { "rid", menu[0] }, { "kind", "Menu" }, { "position", 3 }, { "items", Json::array({ { { "text", "I1" } }, { { "text", "I2" } } }) } });
    ok("append", { { "rid", menu[0] }, { "kind", "Menu" }, { "items", Json::array({ { { "text", "Z" } } }) } });
    EXPECT_EQ(describe(rid_of(menu)), (std::vector<std::string> { "MenuItem:P1", "MenuItem:P2", "MenuItem:A", "MenuItem:I1", "MenuItem:I2", "MenuItem:B", "MenuItem:Z" }));

    // An item handed out twice keeps its handle, which holds it until closed twice.
    auto const once = ok("items", handle);
    auto const twice = ok("items", handle);
    // Listing twice yields identical references, so a child keeps one rid however often it is
    // handed out.
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once[2][1], "a");
    EXPECT_EQ(once[2][2], "MenuItem");
    // Text set through one reference is read back through the other because both carry the same
    // rid.
    ok("set_text", { { "rid", once[2][0] }, { "kind", "MenuItem" }, { "text", "A2" } });
    EXPECT_EQ(ok("text", { { "rid", twice[2][0] }, { "kind", "MenuItem" } }), "A2");

    // get finds a child by id and returns its reference. An unknown id returns null rather than an
    // error.
    auto const got = ok("get", { { "rid", menu[0] }, { "kind", "Menu" }, { "id", "b" } });
    EXPECT_EQ(got[1], "b");
    EXPECT_EQ(ok("get", { { "rid", menu[0] }, { "kind", "Menu" }, { "id", "nobody" } }), nullptr);
    // The menu has seven children at positions 0 to 6, so position 7 returns null instead of
    // failing.
    EXPECT_EQ(ok("remove_at", { { "rid", menu[0] }, { "kind", "Menu" }, { "position", 7 } }), nullptr);
    auto const removed = ok("remove_at", { { "rid", menu[0] }, { "kind", "Menu" }, { "position", 0 } });
    EXPECT_EQ(removed[2], "MenuItem");
    // A removed item is returned as a reference and keeps working outside the menu.
    EXPECT_EQ(ok("text", { { "rid", removed[0] }, { "kind", "MenuItem" } }), "P1") << "a removed item stays usable";
    // remove takes the item as a [rid, kind] pair. got is B, so the list loses P1 and B and keeps
    // the renamed A2.
    ok("remove", { { "rid", menu[0] }, { "kind", "Menu" }, { "item", Json::array({ got[0], "MenuItem" }) } });
    EXPECT_EQ(describe(rid_of(menu)), (std::vector<std::string> { "MenuItem:P2", "MenuItem:A2", "MenuItem:I1", "MenuItem:I2", "MenuItem:Z" }));
    // A second removal of the same item is a menu error because it is no longer a child.
    EXPECT_EQ(error("remove", { { "rid", menu[0] }, { "kind", "Menu" }, { "item", Json::array({ got[0], "MenuItem" }) } }),
        "menu error: This menu item is not a child of this `Menu` or `Submenu`");
}

TEST_F(MenuCommands, ItemsAskedForAgainAndAgainHoldOneHandleEach)
{
    Json items = Json::array();
    for (int index = 0; index < 100; ++index)
        items.push_back({ { "text", "item " + std::to_string(index) } });
    auto const menu = make("Menu", { { "items", items } });
    auto const table = harness.application().resources().webview("main");
    // The baseline already includes the menu's own handle.
    size_t const before = table->size();
    Json first;
    for (int round = 0; round < 50; ++round) {
        auto const listed = ok("items", { { "rid", menu[0] }, { "kind", "Menu" } });
        if (round == 0)
            first = listed;
        ASSERT_EQ(listed, first);
    }
    // Fifty listings of 100 children add exactly 100 entries, one per child.
    EXPECT_EQ(table->size(), before + 100) << "one entry per item, however often it is handed out";

    // Each hand-out is one hold: the handle goes with the last close.
    Json const close = { { "rid", first[0][0] } };
    // Each of the 50 listings counted as one hold on the first child, so 50 closes succeed and the
    // 51st finds no entry.
    for (int round = 0; round < 50; ++round)
        ASSERT_TRUE(harness.invoke("main", "plugin:resources|close", close).ok()) << round;
    auto const last = harness.invoke("main", "plugin:resources|close", close);
    EXPECT_EQ(last.json, "The resource id " + to_json_text(first[0][0]) + " is invalid.");
    // Only the first child's entry is gone, so the table shrinks by one.
    EXPECT_EQ(table->size(), before + 99);
    // The second child's reference is unchanged by the first child's release.
    EXPECT_EQ(ok("items", { { "rid", menu[0] }, { "kind", "Menu" } })[1], first[1]);
}

TEST_F(MenuCommands, AChainOfSubmenusBuiltCallByCallStopsAtTheDepthLimit)
{
    // Each call wraps the previous handle in ten more levels, well within what one call
    // may nest.
    Json previous = make("Submenu");
    // handles collects every reference made so that all of them can be closed afterwards.
    std::vector<Json> handles { previous };
    std::string refusal;
    // The chain starts one level deep and each successful round adds ten levels. After six rounds
    // it is 61 levels deep, and the seventh round would reach 71, so it is refused once an item
    // would make 65.
    for (int round = 0; round < 10 && refusal.empty(); ++round) {
        Json payload = Json::array({ previous[0], "Submenu" });
        // Nine object levels, each a Submenu payload because it carries items, wrap the [rid,
        // kind] pair; the outer `new` is the tenth.
        for (int level = 0; level < 9; ++level)
            payload = { { "text", "level" }, { "items", Json::array({ payload }) } };
        auto const result = invoke("new", { { "kind", "Submenu" }, { "options", { { "items", Json::array({ payload }) } } }, { "handler", channel(1) } });
        // A refusal records its text and ends the loop, leaving previous at the deepest accepted
        // submenu.
        if (!result.ok()) {
            refusal = result.json.get<std::string>();
            break;
        }
        previous = result.json;
        handles.push_back(previous);
    }
    EXPECT_EQ(refusal, "menu error: submenus nest at most 64 levels deep; this item would make 65");
    // The first submenu plus the six accepted rounds.
    EXPECT_EQ(handles.size(), 7u) << "61 levels pass, 71 do not";

    // The chain is a window's bar and is let go of, handle by handle.
    auto const menu = make("Menu", { { "items", Json::array({ Json::array({ previous[0], "Submenu" }) }) } });
    EXPECT_EQ(ok("set_as_window_menu", { { "rid", menu[0] } }), nullptr);
    handles.push_back(menu);
    // All handles are closed, including the menu's, while the menu stays attached as main's bar.
    for (auto const& handle : handles)
        EXPECT_TRUE(harness.invoke("main", "plugin:resources|close", { { "rid", handle[0] } }).ok());
    auto const replaced = make("Menu");
    // Replacing the bar hands back a reference with the old menu's id, so the attachment kept the
    // menu alive after its handle was closed.
    EXPECT_EQ(ok("set_as_window_menu", { { "rid", replaced[0] } })[1], menu[1]);
}

TEST_F(MenuCommands, FailuresCarryTheirTexts)
{
    auto const menu = make("Menu");
    auto const item = make("MenuItem", { { "text", "x" } });
    auto const submenu = make("Submenu", { { "text", "s" } });
    // item is a MenuItem, so any command that asks for it as another kind gets the invalid-rid
    // reply with item's rid.
    std::string const invalid_menu = "The resource id " + std::to_string(rid_of(item)) + " is invalid.";
    // Argument errors end with where the value ends in the call's text.
    auto const at_end_of = [](Json const& payload, std::string const& value) {
        // find gives the zero-based start of the value in the serialized payload, so adding its
        // size gives the one-based column of its last character.
        return " at line 1 column " + std::to_string(to_json_text(payload).find(value) + value.size());
    };
    struct Case {
        char const* command;
        Json payload;
        std::string message;
    };
    // The cases are grouped in order: unresolvable rids, kinds a command does not take, argument
    // errors, and menu errors reported by the commands themselves.
    Case const cases[] = {
        // A rid that names nothing, or an object of another kind.
        { "items", { { "rid", 7 }, { "kind", "Menu" } }, "The resource id 7 is invalid." },
        { "items", { { "rid", item[0] }, { "kind", "Menu" } }, invalid_menu },
        { "text", { { "rid", item[0] }, { "kind", "Check" } }, invalid_menu },
        { "is_checked", { { "rid", item[0] } }, invalid_menu },
        { "set_as_app_menu", { { "rid", submenu[0] } }, "The resource id " + std::to_string(rid_of(submenu)) + " is invalid." },
        // Kinds a command does not take.
        { "append", { { "rid", item[0] }, { "kind", "MenuItem" }, { "items", Json::array() } }, "unexpected menu item kind" },
        { "get", { { "rid", item[0] }, { "kind", "Check" }, { "id", "x" } }, "unexpected menu item kind" },
        { "text", { { "rid", menu[0] }, { "kind", "Menu" } }, "unexpected menu item kind" },
        { "is_enabled", { { "rid", item[0] }, { "kind", "Predefined" } }, "unexpected menu item kind" },
        { "set_accelerator", { { "rid", submenu[0] }, { "kind", "Submenu" }, { "accelerator", "Ctrl+S" } }, "unexpected menu item kind" },
        { "set_icon", { { "rid", item[0] }, { "kind", "MenuItem" } }, "unexpected menu item kind" },
        { "append", { { "rid", menu[0] }, { "kind", "Menu" }, { "items", Json::array({ Json::array({ menu[0], "Menu" }) }) } }, "unexpected menu item kind" },
        // Arguments.
        { "text", { { "rid", item[0] } }, "invalid args `kind` for command `text`: command text missing required key kind" },
        { "text", { { "rid", item[0] }, { "kind", "Thing" } }, "invalid args `kind` for command `text`: unknown variant `Thing`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`"
            + at_end_of(Json { { "rid", item[0] }, { "kind", "Thing" } }, "\"Thing\"") },
        { "new", { { "kind", "Predefined" }, { "handler", channel(1) } }, "invalid args `options` for command `new`: a `Predefined` item needs the field `item`" },
        { "new", { { "kind", "MenuItem" }, { "handler", "nope" } }, "invalid args `handler` for command `new`: invalid channel value `nope`, expected a string in the `__CHANNEL__:ID` format at line 1 column 35" },
        // Left to us: a position past the end.
        { "insert", { { "rid", menu[0] }, { "kind", "Menu" }, { "position", 1 }, { "items", Json::array() } }, "menu error: position 1 is past the end of a menu of 0 items" },
        // Submenus cannot hold themselves.
        { "append", { { "rid", submenu[0] }, { "kind", "Submenu" }, { "items", Json::array({ Json::array({ submenu[0], "Submenu" }) }) } }, "menu error: a `Submenu` cannot be an item of itself or of its own submenus" },
        // Icons: a name of no native icon is a file path.
        { "set_icon", { { "rid", submenu[0] }, { "kind", "Submenu" }, { "icon", "Nope" } }, "expected RGBA image data, found a file path" },
        { "set_icon", { { "rid", submenu[0] }, { "kind", "Submenu" }, { "icon", { { "rgba", { 1, 2, 3 } }, { "width", 1 }, { "height", 1 } } } }, "menu error: RGBA buffer length 3 is not a multiple of 4" },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(error(test_case.command, test_case.payload), test_case.message) << test_case.command << " " << test_case.payload;

    // The first failure stops the call; what came before it stays.
    EXPECT_EQ(error("append", { { "rid", menu[0] }, { "kind", "Menu" }, { "items", Json::array({ { { "text", "kept" } }, Json::array({ 7, "MenuItem" }), { { "text", "never" } } }) } }),
        "The resource id 7 is invalid.");
    EXPECT_EQ(describe(rid_of(menu)), std::vector<std::string> { "MenuItem:kept" });

}

TEST_F(MenuCommands, TheNsappCommandsDoNothingButNeedTheirRid)
{
    // Both commands only parse their rid and return null.
    for (std::string const command : { "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp" }) {
        // Any rid, even one that names no handle.
        EXPECT_EQ(ok(command, { { "rid", 4242 } }), nullptr) << command;
        EXPECT_EQ(error(command, Json::object()), "invalid args `rid` for command `" + command + "`: command " + command + " missing required key rid");
        // The column points just past the string's closing quote, and the -1 case points at the
        // end of the number.
        EXPECT_EQ(error(command, { { "rid", "x" } }), "invalid args `rid` for command `" + command + "`: invalid type: string \"x\", expected u32 at line 1 column 10");
        EXPECT_EQ(error(command, { { "rid", -1 } }), "invalid args `rid` for command `" + command + "`: invalid value: integer `-1`, expected u32 at line 1 column 9");
    }
}

TEST_F(MenuCommands, TheIdCounterGrowsOnlyForWhatIsMade)
{
    // The id of this item is the counter's current value.
    auto const before = std::stoull(make("MenuItem")[1].get<std::string>());
    // Pixels that do not fill their size: nothing is made, no id is taken.
    EXPECT_EQ(error("new", { { "kind", "Icon" }, { "options", { { "icon", { { "rgba", { 1, 2, 3, 4 } }, { "width", 2 }, { "height", 2 } } } } }, { "handler", channel(1) } }),
        "menu error: RGBA buffer length 4 does not equal width * height * 4 for a 2 x 2 image");
    // A menu with a submenu of one item takes three ids, a named one included.
    make("Menu", { { "items", Json::array({ { { "text", "s" }, { "id", "named" }, { "items", Json::array({ { { "text", "a" } } }) } } }) } });
    // The next MenuItem therefore gets n+4.
    EXPECT_EQ(std::stoull(make("MenuItem")[1].get<std::string>()), before + 4);
}

TEST_F(MenuCommands, AcceleratorsShowAfterATabAndActivateTheItem)
{
    // Activations of this item reach callback 41.
    auto const item = make("MenuItem", { { "id", "save" }, { "text", "Save" } }, 41);
    ok("set_as_window_menu", { { "rid", make("Menu", { { "items", Json::array({ Json::array({ item[0], "MenuItem" }) }) } })[0] } });
    Json handle = { { "rid", item[0] }, { "kind", "MenuItem" }, { "accelerator", "Ctrl+Shft+S" } };
    // The call still returns null, but the bar text shows no accelerator and the key press below
    // sends no message.
    EXPECT_EQ(ok("set_accelerator", handle), nullptr) << "a misspelt modifier drops the accelerator";
    EXPECT_EQ(bar()[0].info.text, "Save");
    harness.desktop().press_keys(harness.window_handle("main"), desktop::modifier::CONTROL | desktop::modifier::SHIFT, 'S');
    harness.pump();
    EXPECT_TRUE(channel_messages(41).empty());

    handle["accelerator"] = "CmdOrCtrl+Shift+S";
    ok("set_accelerator", handle);
    // CmdOrCtrl is shown as Ctrl, and the accelerator follows the text after a tab.
    EXPECT_EQ(bar()[0].info.text, "Save\tCtrl+Shift+S");
    harness.desktop().press_keys(harness.window_handle("main"), desktop::modifier::CONTROL | desktop::modifier::SHIFT, 'S');
    // The message arrives through the loop, so the test pumps until it is there before comparing.
    ASSERT_TRUE(harness.pump_until([&] { return !channel_messages(41).empty(); }));
    EXPECT_EQ(channel_messages(41), std::vector<std::string> { "\"save\"" });

    // A null accelerator clears both the shortcut and its label text.
    handle["accelerator"] = nullptr;
    ok("set_accelerator", handle);
    EXPECT_EQ(bar()[0].info.text, "Save");
}

TEST_F(MenuCommands, ActivationsFlipChecksAndReachTheLatestChannelOfTheId)
{
    auto const check = make("Check", { { "id", "wrap" }, { "text", "Wrap" } }, 51);
    // Two children share the id "twice" with different channels, and "silent-child" has no
    // channel.
    auto const menu = make("Menu", { { "items", Json::array({
                                                     Json::array({ check[0], "Check" }),
                                                     { { "id", "silent-child" }, { "text", "No handler" } },
                                                     { { "id", "twice" }, { "text", "First" }, { "handler", channel(53) } },
                                                     { { "id", "twice" }, { "text", "Second" }, { "handler", channel(54) } },
                                                 }) } });
    EXPECT_EQ(ok("set_as_window_menu", { { "rid", menu[0] } }), nullptr);
    auto& desktop = harness.desktop();
    auto const window = harness.window_handle("main");
    // The lambda dereferences the search result, so the text must be present in main's bar.
    auto const command = [&](std::string const& text) { return *desktop.find_menu_command(desktop.window_menu(window), text); };

    desktop.click_menu_item(window, command("Wrap"));
    desktop.click_menu_item(window, command("No handler"));
    desktop.click_menu_item(window, command("First"));
    // The clicks are handled in order, so once channel 54 has its message the earlier clicks have
    // been handled too.
    ASSERT_TRUE(harness.pump_until([&] { return channel_messages(54).size() == 1; }));
    // Clicking a Check flips it, both in the command's view and in the native menu.
    EXPECT_EQ(ok("is_checked", { { "rid", check[0] } }), true);
    EXPECT_TRUE(bar()[0].info.checked);
    EXPECT_EQ(channel_messages(51), std::vector<std::string> { "\"wrap\"" });
    // "First" was clicked, but the message went to channel 54, the later registration of the
    // shared id.
    EXPECT_TRUE(channel_messages(53).empty()) << "the later registration of the id wins";

    // set_checked updates the native menu, and the next click flips the item back to checked and
    // sends a second message.
    ok("set_checked", { { "rid", check[0] }, { "checked", false } });
    EXPECT_FALSE(bar()[0].info.checked);
    desktop.click_menu_item(window, command("Wrap"));
    ASSERT_TRUE(harness.pump_until([&] { return channel_messages(51).size() == 2; }));
    EXPECT_EQ(ok("is_checked", { { "rid", check[0] } }), true);
    for (auto const& script : harness.page("main")->executed_scripts())
        EXPECT_EQ(script.find("silent-child"), std::string::npos) << "an id with no channel sends nothing";
}

TEST_F(MenuCommands, TheApplicationMenuAndWindowMenusWithTwoWindows)
{
    ASSERT_TRUE(harness.shell().create_window(config::WindowSettings { .label = "second" }));
    auto const own = make("Menu", { { "id", "own" }, { "items", Json::array({ { { "text", "own" } } }) } });
    auto const app = make("Menu", { { "id", "app" }, { "items", Json::array({ { { "text", "app" } } }) } });
    auto const next_app = make("Menu", { { "id", "next" }, { "items", Json::array({ { { "text", "next" } } }) } });

    // Subscribes main's page to its resize event with handler 7 so the resize message can be found
    // among its scripts.
    auto const listened = harness.invoke("main", "plugin:event|listen", { { "event", "kesto://resize" }, { "target", { { "kind", "Window" }, { "label", "main" } } }, { "handler", 7 } });
    ASSERT_TRUE(listened.ok()) << listened.text();
    auto const before = harness.desktop().client_size(harness.window_handle("main"));
    EXPECT_EQ(ok("set_as_window_menu", { { "rid", own[0] } }), nullptr) << "the calling window's";
    auto const after = harness.desktop().client_size(harness.window_handle("main"));
    // Attaching a bar takes 20 pixels of client height on the virtual desktop and keeps the width.
    EXPECT_EQ(after, (desktop::Size { before.width, before.height - 20 }));
    EXPECT_EQ(harness.page("main")->bounds().height, static_cast<uint32_t>(after.height)) << "the web view follows the resize";
    std::string const resized = "event: 'kesto://resize', payload: {\"width\":" + std::to_string(after.width) + ",\"height\":" + std::to_string(after.height) + "}";
    ASSERT_TRUE(harness.pump_until([&] {
        return std::ranges::any_of(harness.page("main")->executed_scripts(), [&](auto const& script) { return script.find(resized) != std::string::npos; });
    })) << "the page hears the resize";

    // The application menu shows in windows without a menu of their own, so main keeps "own" and
    // second shows "app".
    EXPECT_EQ(ok("set_as_app_menu", { { "rid", app[0] } }), nullptr);
    EXPECT_EQ(bar("main")[0].info.text, "own");
    EXPECT_EQ(bar("second")[0].info.text, "app");
    // Replacing the app menu returns the previous one's reference. It carries the same rid as
    // app's handle, which is held once more.
    auto const previous = ok("set_as_app_menu", { { "rid", next_app[0] } });
    ASSERT_TRUE(previous.is_array());
    EXPECT_EQ(previous[1], "app");
    EXPECT_EQ(previous[0], app[0]) << "the handle it has, held once more";
    EXPECT_EQ(ok("items", { { "rid", previous[0] }, { "kind", "Menu" } }).size(), 1u);
    EXPECT_EQ(bar("second")[0].info.text, "next");
    EXPECT_EQ(bar("main")[0].info.text, "own");

    // The window option attaches to another window and returns the menu it replaces, here the app
    // menu "next" that second was showing.
    auto const replaced = ok("set_as_window_menu", { { "rid", app[0] }, { "window", "second" } });
    EXPECT_EQ(replaced[1], "next");
    EXPECT_EQ(bar("second")[0].info.text, "app");
    // An unknown window label returns null and changes no bar.
    EXPECT_EQ(ok("set_as_window_menu", { { "rid", own[0] }, { "window", "nowhere" } }), nullptr);
    EXPECT_EQ(bar("second")[0].info.text, "app");
}

TEST_F(MenuCommands, CreateDefaultBuildsTheStandardBar)
{
    auto const menu = ok("create_default");
    // The four submenus are File, Edit, Window and Help, in that order.
    EXPECT_EQ(describe(rid_of(menu)), (std::vector<std::string> { "Submenu:File", "Submenu:Edit", "Submenu:Window", "Submenu:Help" }));
    auto const submenus = ok("items", { { "rid", menu[0] }, { "kind", "Menu" } });
    // The Window and Help submenus carry these fixed ids instead of counter ids.
    EXPECT_EQ(submenus[2][1], "__kesto_window_menu__");
    EXPECT_EQ(submenus[3][1], "__kesto_help_menu__");
    EXPECT_EQ(describe(submenus[0][0].get<uint32_t>(), "Submenu"), (std::vector<std::string> { "Predefined:Close", "Predefined:&Exit" }));
    // The separator in the Edit submenu shows as a Predefined item with empty text.
    EXPECT_EQ(describe(submenus[1][0].get<uint32_t>(), "Submenu"),
        (std::vector<std::string> { "Predefined:Undo", "Predefined:Redo", "Predefined:", "Predefined:Cu&t", "Predefined:&Copy", "Predefined:&Paste", "Predefined:Select &All" }));
    EXPECT_EQ(describe(submenus[2][0].get<uint32_t>(), "Submenu"), (std::vector<std::string> { "Predefined:&Minimize", "Predefined:Ma&ximize", "Predefined:Close" }));
    EXPECT_EQ(describe(submenus[3][0].get<uint32_t>(), "Submenu"), std::vector<std::string> { "Predefined:&About" });
    // create_default only builds the menu and leaves it attached to nothing.
    EXPECT_EQ(harness.desktop().window_menu(harness.window_handle("main")), desktop::NO_MENU) << "attached to nothing";

    // About tells the product name and version from the configuration.
    ok("set_as_window_menu", { { "rid", menu[0] } });
    auto& desktop = harness.desktop();
    auto const window = harness.window_handle("main");
    desktop.click_menu_item(window, *desktop.find_menu_command(desktop.window_menu(window), "About"));
    ASSERT_TRUE(harness.pump_until([&] { return !desktop.shown_dialogs().empty(); }));
    auto const& about = desktop.shown_dialogs().front().dialog;
    auto const& package = harness.application().context().package;
    EXPECT_EQ(about.window_title, "About " + package.name);
    // The dialog content is built from the configured package name and version, each line ending
    // in a newline.
    EXPECT_EQ(about.content, "Name: " + package.name + "\nVersion: " + package.version.to_string() + "\n");
}

TEST_F(MenuCommands, AboutItemsTellTheMetadataThePageGave)
{
    Json const full = {
        { "name", "Talvo" }, { "version", "1.2.0" }, { "shortVersion", "1.2" }, { "authors", { "Ann", "Bo" } },
        { "comments", "Tours made simple." }, { "copyright", "(c) Talvo" }, { "license", "MIT" },
        { "website", "https://talvo.com" }, { "websiteLabel", "Home" }, { "credits", "Everyone" },
    };
    auto const about = make("Predefined", { { "text", "Full" }, { "item", { { "About", full } } } });
    auto const menu = make("Menu", { { "items", Json::array({
                                                    Json::array({ about[0], "Predefined" }),
                                                    { { "text", "Partial" }, { "item", { { "About", { { "name", "Kit" }, { "shortVersion", "9" }, { "websiteLabel", "Home" } } } } } },
                                                    Json::array({ { { "About", nullptr } }, "Bare" }),
                                                }) } });
    ok("set_as_window_menu", { { "rid", menu[0] } });

    struct Case {
        char const* item;
        char const* title;
        char const* content;
    };
    Case const cases[] = {
        { "Full", "About Talvo", "Name: Talvo\nVersion: 1.2.0 (1.2)\nAuthors: Ann, Bo\nLicense: MIT\nWebsite: Home https://talvo.com\n\nTours made simple.\n\n(c) Talvo\n" },
        { "Partial", "About Kit", "Name: Kit\nWebsite: Home\n" },
        { "Bare", "About ", "" },
    };
    auto& desktop = harness.desktop();
    auto const window = harness.window_handle("main");
    // Each click adds one dialog, so the loop pumps until the count reaches index + 1 and then
    // reads the newest dialog.
    for (size_t index = 0; index < std::size(cases); ++index) {
        desktop.click_menu_item(window, *desktop.find_menu_command(desktop.window_menu(window), cases[index].item));
        ASSERT_TRUE(harness.pump_until([&] { return desktop.shown_dialogs().size() == index + 1; })) << cases[index].item;
        EXPECT_EQ(desktop.shown_dialogs()[index].dialog.window_title, cases[index].title);
        EXPECT_EQ(desktop.shown_dialogs()[index].dialog.content, cases[index].content);
    }

    // authors must be a sequence, and a single string is refused when the item is parsed.
    EXPECT_TRUE(error("new", { { "kind", "Predefined" }, { "handler", channel(1) }, { "options", { { "item", { { "About", { { "authors", "Ann" } } } } } } } })
                    .starts_with("invalid args `options` for command `new`: invalid type: string \"Ann\", expected a sequence"));
}

TEST_F(MenuCommands, PopupsFindTheirWindowAndPoint)
{
    auto const menu = make("Menu", { { "items", Json::array({ { { "id", "pick" }, { "text", "Pick" }, { "handler", channel(61) } } }) } });
    auto& desktop = harness.desktop();
    auto const window = harness.window_handle("main");
    desktop::Point const origin = desktop.client_to_screen(window, { 0, 0 });
    // The cursor is moved and the loop pumped so the desktop reports the new position for popups
    // given no point.
    desktop.move_cursor({ 321, 123 });
    harness.pump();

    EXPECT_EQ(ok("popup", { { "rid", menu[0] }, { "kind", "Menu" }, { "window", "nowhere" } }), nullptr);
    // With an unknown window the call returns null before the rid is looked up, so even rid 99
    // succeeds and no popup is shown.
    EXPECT_EQ(ok("popup", { { "rid", 99 }, { "kind", "Menu" }, { "window", "nowhere" } }), nullptr) << "no window: nothing is looked up";
    EXPECT_EQ(desktop.shown_popup_count(), 0u);

    struct Case {
        Json at;
        desktop::Point expected;
    };
    int32_t const max = std::numeric_limits<int32_t>::max();
    int32_t const min = std::numeric_limits<int32_t>::min();
    // Without at, the popup uses the cursor. Physical offsets are added to the client origin, and
    // Logical ones are rounded to the nearest pixel, so 10.4 gives 10 and -2.6 gives -3.
    Case const cases[] = {
        { nullptr, { 321, 123 } },
        { { { "Physical", { { "x", 10 }, { "y", 20 } } } }, { origin.x + 10, origin.y + 20 } },
        { { { "Logical", { { "x", 10.4 }, { "y", -2.6 } } } }, { origin.x + 10, origin.y - 3 } },
        // Past the 32-bit range the sum stops at its edge.
        { { { "Physical", { { "x", max }, { "y", min } } } }, { max, min + origin.y } },
        { { { "Logical", { { "x", 1e300 }, { "y", -1e300 } } } }, { max, min + origin.y } },
    };
    for (auto const& test_case : cases) {
        Json payload = { { "rid", menu[0] }, { "kind", "Menu" } };
        if (!test_case.at.is_null())
            payload["at"] = test_case.at;
        EXPECT_EQ(ok("popup", payload), nullptr);
        ASSERT_TRUE(desktop.last_popup());
        EXPECT_EQ(desktop.last_popup()->screen_point, test_case.expected) << test_case.at;
        // Every popup is owned by the calling window.
        EXPECT_EQ(desktop.last_popup()->owner, window);
    }
    EXPECT_TRUE(channel_messages(61).empty()) << "nothing chosen";

    // The next popup picks "Pick", which sends the item's id to channel 61.
    desktop.choose_in_next_popup("Pick");
    ok("popup", { { "rid", menu[0] }, { "kind", "Menu" }, { "window", "main" } });
    ASSERT_TRUE(harness.pump_until([&] { return !channel_messages(61).empty(); }));
    EXPECT_EQ(channel_messages(61), std::vector<std::string> { "\"pick\"" });
}

class MenuCommandsAtHighDpi : public MenuCommands {
protected:
    MenuCommandsAtHighDpi()
        : MenuCommands(options())
    {
    }

    static ApplicationHarness::Options options()
    {
        ApplicationHarness::Options options;
        // 144 DPI scales logical units by 1.5 against the standard 96.
        options.desktop.monitors[0].dpi = 144;
        return options;
    }
};

TEST_F(MenuCommandsAtHighDpi, LogicalPopupPointsAreScaledAndRounded)
{
    auto const menu = make("Menu");
    auto& desktop = harness.desktop();
    desktop::Point const origin = desktop.client_to_screen(harness.window_handle("main"), { 0, 0 });
    ok("popup", { { "rid", menu[0] }, { "kind", "Menu" }, { "at", { { "Logical", { { "x", 10.4 }, { "y", 10.2 } } } } } });
    ASSERT_EQ(desktop.shown_popup_count(), 1u);
    // 10.4 * 1.5 = 15.6 rounds to 16, and 10.2 * 1.5 = 15.3 rounds to 15.
    EXPECT_EQ(desktop.last_popup()->screen_point, (desktop::Point { origin.x + 16, origin.y + 15 }));
}

TEST_F(MenuCommands, IconsComeFromImageHandlesPixelsOrNames)
{
    // 16 bytes fill a 2 x 2 image at four bytes per pixel.
    auto const image = harness.invoke("main", "plugin:image|new", { { "rgba", std::vector<int>(16, 7) }, { "width", 2 }, { "height", 2 } });
    ASSERT_TRUE(image.ok()) << image.text();
    // The icon option takes the image's rid as returned by `new`.
    auto const item = make("Icon", { { "text", "Pic" }, { "icon", image.json } });
    ok("set_as_window_menu", { { "rid", make("Menu", { { "items", Json::array({ Json::array({ item[0], "Icon" }) }) } })[0] } });
    ASSERT_TRUE(bar()[0].info.bitmap);
    EXPECT_EQ(bar()[0].info.bitmap->width(), 2u);
    // Closing the image's handle leaves the item its picture.
    ASSERT_TRUE(harness.invoke("main", "plugin:resources|close", { { "rid", image.json } }).ok());
    // The item keeps its own picture, so the native bitmap survives closing the image's handle.
    EXPECT_TRUE(bar()[0].info.bitmap);

    Json handle = { { "rid", item[0] }, { "kind", "Icon" } };
    handle["icon"] = { { "rgba", std::vector<int>(4, 1) }, { "width", 1 }, { "height", 1 } };
    ok("set_icon", handle);
    EXPECT_EQ(bar()[0].info.bitmap->width(), 1u);
    // A null icon removes the bitmap.
    handle["icon"] = nullptr;
    ok("set_icon", handle);
    EXPECT_FALSE(bar()[0].info.bitmap);
    // The image's rid was closed above, so using it again fails as an invalid rid.
    EXPECT_EQ(error("set_icon", { { "rid", item[0] }, { "kind", "Icon" }, { "icon", image.json } }), "The resource id " + to_json_text(image.json) + " is invalid.");
}
