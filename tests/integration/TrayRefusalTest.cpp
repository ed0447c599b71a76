/*
 * Checks that no "tray" command set is registered. Every granted tray command therefore fails with
 * "plugin tray not found", whatever its payload. A tray command outside the grants is refused by
 * the permission check before any routing.
 */
#include <gtest/gtest.h>

#include "CommandCall.h"

using namespace kesto;
using test::ApplicationHarness;
using test::call;
using test::error;

TEST(TrayRefusal, GrantedTrayCallsFindNoTraySetWhateverTheirArguments)
{
    ApplicationHarness harness;
    harness.start_and_set_up();
    // Looking up an unregistered plugin name gives null, not an empty set.
    EXPECT_EQ(harness.application().command_sets().find("tray"), nullptr);

    struct Case {
        char const* command;
        char const* payload;
    };
    Case const cases[] = {
        { "new", "{}" },
        // Arguments that no tray command would accept are never read.
        { "new", R"({"id":5,"icon":"nowhere.png","menu":[1,2,3]})" },
        { "get_by_id", "{}" },
        { "remove_by_id", R"({"id":"main"})" },
        { "set_icon", R"({"rid":1,"icon":null})" },
        { "set_menu", "{}" },
        { "set_tooltip", R"({"rid":1,"tooltip":"Talvo"})" },
        { "set_title", "{}" },
        { "set_visible", R"({"visible":"yes"})" },
        { "set_temp_dir_path", "{}" },
        { "set_icon_as_template", "{}" },
        { "set_show_menu_on_left_click", "{}" },
        { "set_icon_with_as_template", "{}" },
    };
    // call goes through the permission check and then routing; since routing stops at the missing
    // set, the payload is never parsed against a schema.
    for (auto const& [command, payload] : cases)
        EXPECT_EQ(call(harness, "main", "tray", command, Json::parse(payload)), error("plugin tray not found")) << command << " " << payload;

    // A tray command outside the grants is refused before any routing.
    EXPECT_EQ(call(harness, "main", "tray", "set_badge", {}), error("Command plugin:tray|set_badge not allowed by ACL"));
}
