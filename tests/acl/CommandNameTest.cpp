#include <gtest/gtest.h>

#include <string_view>

#include "acl/CommandName.h"

using namespace kesto::acl;

TEST(CommandName, SplitsPluginAndCommandAtTheFirstTwoBars)
{
    using Kind = CommandName::Kind;
    struct Case {
        std::string_view text;
        CommandName expected;
    };
    Case const cases[] = {
        { "plugin:window|inner_size", { Kind::Plugin, "window", "inner_size" } },
        { "plugin:__KESTO_CHANNEL__|fetch", { Kind::Plugin, "__KESTO_CHANNEL__", "fetch" } },
        // No bar: the command name is empty.
        { "plugin:window", { Kind::Plugin, "window", "" } },
        { "plugin:window|", { Kind::Plugin, "window", "" } },
        // A third piece is ignored.
        { "plugin:window|inner_size|x", { Kind::Plugin, "window", "inner_size" } },
        { "plugin:window||inner_size", { Kind::Plugin, "window", "" } },
        { "plugin:|inner_size", { Kind::Plugin, "", "inner_size" } },
        { "plugin:", { Kind::Plugin, "", "" } },
        // Without the exact prefix the text is an application command, kept whole.
        { "greet", { Kind::Application, "", "greet" } },
        { "Plugin:window|inner_size", { Kind::Application, "", "Plugin:window|inner_size" } },
        { "plugin", { Kind::Application, "", "plugin" } },
        { " plugin:window|inner_size", { Kind::Application, "", " plugin:window|inner_size" } },
        { "", { Kind::Application, "", "" } },
    };
    for (auto const& test : cases) {
        auto name = split_command_name(test.text);
        EXPECT_EQ(name.kind, test.expected.kind) << test.text;
        EXPECT_EQ(name.plugin, test.expected.plugin) << test.text;
        EXPECT_EQ(name.command, test.expected.command) << test.text;
    }
}
