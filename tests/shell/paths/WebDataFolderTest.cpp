/*
 * Tests web_data_folder, which picks the browser data folder as a Windows path from a HostProfile,
 * an identifier and an optional data directory. Its Result holds a failure when the data directory
 * uses "..". It holds nullopt when the profile knows no LocalAppData, and otherwise the path.
 */
#include <gtest/gtest.h>

#include "shell/paths/WebDataFolder.h"

using namespace kesto::paths;

namespace {

constexpr char const* IDENTIFIER = "com.talvo.tourmanagement";
// Failures are compared by this exact message text.
constexpr char const* REFUSAL = "cannot traverse directory, rewrite the path without the use of `../`";

HostProfile bob()
{
    HostEnvironment environment;
    environment.user_name = "bob";
    environment.home = "/home/bob";
    environment.xdg_data_home = "/data/bob";
    return HostProfile(environment);
}

}

TEST(WebDataFolder, IsTheIdentifierUnderLocalAppDataOnAHostFolder)
{
    auto const profile = bob();
    auto const folder = web_data_folder(profile, IDENTIFIER, std::nullopt);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, R"(C:\Users\bob\AppData\Local\com.talvo.tourmanagement)");
    // The Windows path maps back to the host data home, so the browser folder really lives there.
    EXPECT_EQ(profile.to_host_path(**folder), "/data/bob/com.talvo.tourmanagement");
}

TEST(WebDataFolder, ADataDirectoryIsJoinedAndMayNotClimb)
{
    auto const profile = bob();
    struct Case {
        char const* data_directory;
        kesto::Result<std::optional<std::string>> folder;
    };
    // A relative data directory is joined under LocalAppData without the identifier, with "./" and
    // doubled slashes dropped. An absolute one is kept even on another drive. Any ".." is refused,
    // even when it would stay inside, as in a/../b.
    Case const cases[] = {
        { "profiles/main", R"(C:\Users\bob\AppData\Local\profiles\main)" },
        { "./a//b/", R"(C:\Users\bob\AppData\Local\a\b)" },
        { R"(D:\web)", R"(D:\web)" },
        { "../x", kesto::failure(REFUSAL) },
        { R"(..\..\x)", kesto::failure(REFUSAL) },
        { "a/../b", kesto::failure(REFUSAL) },
        { "a/..", kesto::failure(REFUSAL) },
        { R"(C:\Users\bob\..\ann)", kesto::failure(REFUSAL) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(web_data_folder(profile, IDENTIFIER, c.data_directory), c.folder) << c.data_directory;
}

TEST(WebDataFolder, IsNoneWhenLocalAppDataIsUnknown)
{
    // An empty environment has no user name, so there is no LocalAppData; this is still a success,
    // with nullopt inside.
    HostProfile const profile(HostEnvironment {});
    auto const folder = web_data_folder(profile, IDENTIFIER, std::nullopt);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, std::nullopt);
}
