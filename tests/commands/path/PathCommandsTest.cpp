#include <gtest/gtest.h>

#include "commands/path/PathCommands.h"

using namespace kesto;
using namespace kesto::commands::path;
using kesto::paths::HostEnvironment;
using kesto::paths::HostProfile;

namespace {

// This identifier is appended to the roaming or local folder for the application-specific bases.
constexpr char const* IDENTIFIER = "com.talvo.tourmanagement";
// These are the failure texts the part commands give when a path lacks the part asked for.
constexpr char const* NO_PARENT = "path does not have a parent";
constexpr char const* NO_EXTENSION = "path does not have an extension";
constexpr char const* NO_BASENAME = "path does not have a basename";

// In the expected results, the profile folders come from the user name, the executable's folder
// appears under Z:, and the current folder appears under the profile folder.
HostEnvironment bob()
{
    HostEnvironment environment;
    environment.user_name = "bob";
    environment.home = "/home/bob";
    environment.current_folder = "/home/bob/work";
    environment.executable_path = "/opt/talvo/talvo";
    return environment;
}

std::string repeated(char c, size_t count)
{
    return std::string(count, c);
}

// \\?\C:\ (7 units), a 200-unit name, \ and a name of the rest.
std::string verbatim_of_length(size_t total)
{
    // total must be at least 208, because 7 + 200 + 1 units come before the last name; for
    // example, 260 gives a last name of 52 units.
    return R"(\\?\C:\)" + repeated('a', 200) + "\\" + repeated('b', total - 208);
}

}

namespace kesto {

// Shows results as text in failure reports.
template<typename T>
void PrintTo(Result<T> const& result, std::ostream* out)
{
    // A failure is printed with a leading word so it cannot be mistaken for a success holding the
    // same text.
    if (result)
        *out << ::testing::PrintToString(*result);
    else
        *out << "failure " << ::testing::PrintToString(result.error().message);
}

}

TEST(PathCommands, ResolveDirectoryGivesEachBaseDirectory)
{
    // Codes 1 to 23 cover every base. Codes 19, 20 and 22 have no folder on this host and fail as
    // unknown path.
    HostProfile const profile(bob());
    struct Case {
        uint16_t code;
        Result<std::string> path;
    };
    Case const cases[] = {
        { 1, R"(C:\Users\bob\Music)" },
        { 2, R"(C:\Users\bob\AppData\Local)" },
        { 3, R"(C:\Users\bob\AppData\Roaming)" },
        { 4, R"(C:\Users\bob\AppData\Roaming)" },
        { 5, R"(C:\Users\bob\AppData\Local)" },
        { 6, R"(C:\Users\bob\Documents)" },
        { 7, R"(C:\Users\bob\Downloads)" },
        { 8, R"(C:\Users\bob\Pictures)" },
        { 9, R"(C:\Users\Public)" },
        { 10, R"(C:\Users\bob\Videos)" },
        { 11, R"(Z:\opt\talvo)" },
        { 12, R"(C:\Users\bob\AppData\Local\Temp\)" },
        { 13, R"(C:\Users\bob\AppData\Roaming\com.talvo.tourmanagement)" },
        { 14, R"(C:\Users\bob\AppData\Roaming\com.talvo.tourmanagement)" },
        { 15, R"(C:\Users\bob\AppData\Local\com.talvo.tourmanagement)" },
        { 16, R"(C:\Users\bob\AppData\Local\com.talvo.tourmanagement)" },
        { 17, R"(C:\Users\bob\AppData\Local\com.talvo.tourmanagement\logs)" },
        { 18, R"(C:\Users\bob\Desktop)" },
        { 19, failure("unknown path") },
        { 20, failure("unknown path") },
        { 21, R"(C:\Users\bob)" },
        { 22, failure("unknown path") },
        { 23, R"(C:\Users\bob\AppData\Roaming\Microsoft\Windows\Templates)" },
    };
    for (auto const& c : cases) {
        auto const base = base_directory_from_code(c.code);
        ASSERT_TRUE(base.has_value()) << c.code;
        // With no path appended, each result is the base folder itself. The Temp folder keeps a
        // trailing backslash.
        EXPECT_EQ(resolve_directory(profile, IDENTIFIER, *base, std::nullopt), c.path) << c.code;
    }
}

TEST(PathCommands, ResolveDirectoryAppendsThePath)
{
    HostProfile const profile(bob());
    struct Case {
        BaseDirectory base;
        std::string path;
        std::string resolved;
    };
    // Outside the resource base, slashes become backslashes and the path is joined, and an empty
    // path still adds a separator. Under the resource base each component is made harmless: ..
    // becomes _up_, a root or prefix becomes _root_, and . is dropped.
    Case const cases[] = {
        { BaseDirectory::AppData, "db/main.sqlite", R"(C:\Users\bob\AppData\Roaming\com.talvo.tourmanagement\db\main.sqlite)" },
        { BaseDirectory::AppData, "", R"(C:\Users\bob\AppData\Roaming\com.talvo.tourmanagement\)" },
        // Outside the executable's folder the path is joined unchanged, not normalized.
        { BaseDirectory::AppData, "../x", R"(C:\Users\bob\AppData\Roaming\com.talvo.tourmanagement\..\x)" },
        { BaseDirectory::Temp, "x", R"(C:\Users\bob\AppData\Local\Temp\x)" },
        // A path of its own replaces the base.
        { BaseDirectory::AppData, R"(D:\x)", R"(D:\x)" },
        { BaseDirectory::AppData, R"(\x)", R"(C:\x)" },
        { BaseDirectory::AppData, "//server/share/x", R"(\\server\share\x)" },
        { BaseDirectory::AppData, R"(\\.\COM1)", R"(\\.\COM1)" },
        { BaseDirectory::AppData, R"(\\?\C:\a\b)", R"(C:\a\b)" },
        { BaseDirectory::AppData, R"(\\?\C:\aux.txt)", R"(\\?\C:\aux.txt)" },
        { BaseDirectory::AppData, R"(\\?\C:\)" + repeated('n', 256), R"(\\?\C:\)" + repeated('n', 256) },
        { BaseDirectory::AppData, verbatim_of_length(261), verbatim_of_length(261) },
        // Beneath the executable's folder nothing climbs out or starts elsewhere.
        { BaseDirectory::Resource, "../x", R"(Z:\opt\talvo\_up_\x)" },
        { BaseDirectory::Resource, R"(C:\x)", R"(Z:\opt\talvo\_root_\x)" },
        { BaseDirectory::Resource, R"(\\server\share\x)", R"(Z:\opt\talvo\_root_\x)" },
        { BaseDirectory::Resource, "a/./b", R"(Z:\opt\talvo\a\b)" },
        { BaseDirectory::Resource, "./C:x", R"(Z:\opt\talvo\C:x)" },
        { BaseDirectory::Resource, R"(\\?\C:\a/../../x)", R"(Z:\opt\talvo\_root_\a\_up_\_up_\x)" },
        { BaseDirectory::Resource, "", R"(Z:\opt\talvo\)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(resolve_directory(profile, IDENTIFIER, c.base, c.path), c.resolved) << c.path;
}

TEST(PathCommands, ResolveDirectoryFailsWithoutTheBaseDirectory)
{
    auto environment = bob();
    environment.user_name.clear();
    // The user name and the executable path are both removed, and each of the four bases checked
    // below needs one of them.
    environment.executable_path.reset();
    HostProfile const profile(environment);
    for (auto const base : { BaseDirectory::Audio, BaseDirectory::AppLog, BaseDirectory::Temp, BaseDirectory::Resource })
        EXPECT_EQ(resolve_directory(profile, IDENTIFIER, base, "x"), failure("unknown path"));
}

TEST(PathCommands, BaseDirectoryCodesOutsideTheRangeAreArgumentErrors)
{
    // The message lists every accepted code, so adding a base directory changes this text.
    auto const reason = [](int64_t code) {
        return "invalid value: " + std::to_string(code)
            + ", expected one of 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
    };
    // Codes are taken as int64_t, and the message for 70000 shows the full number, past the 16-bit
    // range.
    for (int64_t const code : { 0, 24, -1, 65535, 70000 })
        EXPECT_EQ(base_directory_from_code(code), failure(reason(code))) << code;
    EXPECT_EQ(base_directory_from_code(1), BaseDirectory::Audio);
    EXPECT_EQ(base_directory_from_code(23), BaseDirectory::Template);
}

TEST(PathCommands, ResolveStartsFromTheCurrentFolder)
{
    HostProfile const profile(bob());
    struct Case {
        std::vector<std::string> paths;
        std::string resolved;
    };
    // Each element is resolved against the result so far, starting from the current folder. A ..
    // past the root stays at the root, so five levels up from C:\Users\bob\work ends at C:\.
    Case const cases[] = {
        { { R"(C:\a)", "b", "..", "c" }, R"(C:\a\c)" },
        { {}, R"(C:\Users\bob\work)" },
        { { "" }, R"(C:\Users\bob\work)" },
        { { "x", "../y/" }, R"(C:\Users\bob\work\y)" },
        { { "../../../../.." }, R"(C:\)" },
        { { R"(\x)" }, R"(C:\x)" },
        // A path with a prefix replaces what came before, and a name follows a bare drive
        // without a separator: a drive-relative path stays drive-relative.
        { { "c:x" }, "c:x" },
        { { "D:x" }, "D:x" },
        { { "D:x", "..", "y" }, "D:y" },
        { { R"(\\server\share)", "x" }, R"(\\server\share\x)" },
        { { "//./pipe/x" }, R"(\\.\pipe\x)" },
        // Onto a verbatim path a path goes as text: "/" is part of the name there.
        { { R"(\\?\C:\a)", "b/c" }, R"(\\?\C:\a\b/c)" },
        { { R"(\\?\C:\a)", "b" }, R"(C:\a\b)" },
        { { R"(\\?\C:\a)", "aux" }, R"(\\?\C:\a\aux)" },
        { { R"(\\?\C:\a/b)" }, R"(\\?\C:\a/b)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(resolve(profile, c.paths), c.resolved) << c.resolved;
}

TEST(PathCommands, ResolveReportsAnUnreadableCurrentFolder)
{
    auto environment = bob();
    // The current folder is held as a Result, so its failure is stored and reported with a context
    // prefix.
    environment.current_folder = failure("No such file or directory");
    HostProfile const profile(environment);
    EXPECT_EQ(resolve(profile, std::vector<std::string> { "x" }),
        failure("failed to read current dir: No such file or directory"));
}

TEST(PathCommands, Normalize)
{
    struct Case {
        std::string path;
        std::string normalized;
    };
    // A leading .. is dropped when more components follow, so ../a gives a, while a lone .. stays
    // as it is.
    Case const cases[] = {
        { "a/./b/../c", R"(a\c)" },
        { "../a", "a" },
        { "", "" },
        { ".", "." },
        { "..", ".." },
        { "a/b/", R"(a\b\)" },
        { "a/..", "" },
        { R"(C:\)", R"(C:\)" },
        { "/", "\\" },
        { R"(C:/x\y//z)", R"(C:\x\y\z)" },
        // A name follows a bare drive after a backslash, and a trailing separator adds one
        // to whatever is left, an empty result too.
        { "C:a", R"(C:\a)" },
        { "../", "\\" },
        { "./", "\\" },
        { "a/../", "\\" },
        { R"(\\?\C:\a\..\b)", R"(C:\b)" },
        { R"(\\?\C:\a\)", R"(C:\a\)" },
        { R"(\\?\C:\a\..\aux.txt)", R"(\\?\C:\aux.txt)" },
        { R"(\\?\C:\a/b)", R"(\\?\C:\a/b)" },
        { verbatim_of_length(260), verbatim_of_length(260).substr(4) },
        { verbatim_of_length(261), verbatim_of_length(261) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(normalize(c.path), c.normalized) << c.path;
}

TEST(PathCommands, Join)
{
    struct Case {
        std::vector<std::string> paths;
        std::string joined;
    };
    // An empty list gives . and an empty first element makes the next one root-relative. A later
    // element that starts with a drive is appended as a plain name, as a\C:\b shows, whereas in
    // resolve such a path replaces what came before.
    Case const cases[] = {
        { { "a", "b" }, R"(a\b)" },
        { {}, "." },
        { { "", "a" }, R"(\a)" },
        { { "C:/x", "/y" }, R"(C:\x\y)" },
        { { "a", ".." }, "." },
        { { "a", "../../b" }, "b" },
        { { "C:", "x" }, R"(C:\x)" },
        { { "a", R"(C:\b)" }, R"(a\C:\b)" },
        { { R"(\\server\share)", "x" }, R"(\\server\share\x)" },
        { { R"(\\?\C:\a)", "b" }, R"(C:\a\b)" },
        { { R"(\\?\C:\)", "aux.txt" }, R"(\\?\C:\aux.txt)" },
        // The elements are joined as text, so "/" stays part of a verbatim name.
        { { R"(\\?\C:\a/)", "b" }, R"(\\?\C:\a/b)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(join(c.paths), c.joined) << c.joined;
}

TEST(PathCommands, EachPrefixKindThroughThePartCommands)
{
    struct Case {
        std::string path;
        std::string normalized;
        Result<std::string> parent;
        Result<std::string> name;
        Result<std::string> extension;
        bool absolute;
    };
    auto const none = [](char const* text) { return failure(text); };
    // dirname keeps a verbatim path as written, as in \\?\C:\dir\.., while normalize resolves it.
    // In a verbatim path, / is part of a name, so a.b/c has the extension b/c. Roots such as C:\,
    // a bare share or a device have no parent, name or extension, and C:a/b.c is relative even
    // though it names a drive.
    Case const cases[] = {
        { R"(C:\a)", R"(C:\a)", R"(C:\)", "a", none(NO_EXTENSION), true },
        { R"(C:\)", R"(C:\)", none(NO_PARENT), none(NO_BASENAME), none(NO_EXTENSION), true },
        { "C:a/b.c", R"(C:\a\b.c)", "C:a", "b.c", "c", false },
        { R"(\\server\share\dir\f.txt)", R"(\\server\share\dir\f.txt)", R"(\\server\share\dir)", "f.txt", "txt", true },
        { "//server/share", R"(\\server\share)", none(NO_PARENT), none(NO_BASENAME), none(NO_EXTENSION), true },
        { R"(\\server\share\)", R"(\\server\share\)", none(NO_PARENT), none(NO_BASENAME), none(NO_EXTENSION), true },
        { R"(\\.\COM1)", R"(\\.\COM1)", none(NO_PARENT), none(NO_BASENAME), none(NO_EXTENSION), true },
        { R"(\\.\pipe\name.x)", R"(\\.\pipe\name.x)", R"(\\.\pipe\)", "name.x", "x", true },
        { R"(\\?\C:\dir\..\f.txt)", R"(C:\f.txt)", R"(\\?\C:\dir\..)", "f.txt", "txt", true },
        { R"(\\?\C:\dir\aux.txt)", R"(\\?\C:\dir\aux.txt)", R"(C:\dir)", "aux.txt", "txt", true },
        { R"(\\?\C:\a.b/c)", R"(\\?\C:\a.b/c)", R"(C:\)", "a.b/c", "b/c", true },
        { R"(\\?\C:)", R"(\\?\C:)", none(NO_PARENT), none(NO_BASENAME), none(NO_EXTENSION), true },
        { R"(\\?\UNC\server\share\x.y)", R"(\\?\UNC\server\share\x.y)", R"(\\?\UNC\server\share\)", "x.y", "y", true },
        { R"(\\?\Volume{1}\x)", R"(\\?\Volume{1}\x)", R"(\\?\Volume{1}\)", "x", none(NO_EXTENSION), true },
        { R"(C:\)" + repeated('n', 256), R"(C:\)" + repeated('n', 256), R"(C:\)", repeated('n', 256), none(NO_EXTENSION), true },
        { R"(\x)", R"(\x)", "\\", "x", none(NO_EXTENSION), false },
        { "..", "..", "", none(NO_BASENAME), none(NO_EXTENSION), false },
        { "a", "a", "", "a", none(NO_EXTENSION), false },
        { ".profile", ".profile", "", ".profile", none(NO_EXTENSION), false },
        { "", "", none(NO_PARENT), none(NO_BASENAME), none(NO_EXTENSION), false },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(normalize(c.path), c.normalized) << c.path;
        EXPECT_EQ(dirname(c.path), c.parent) << c.path;
        EXPECT_EQ(basename(c.path, std::nullopt), c.name) << c.path;
        EXPECT_EQ(extname(c.path), c.extension) << c.path;
        EXPECT_EQ(is_absolute(c.path), c.absolute) << c.path;
    }
}

TEST(PathCommands, BasenameRemovesAMatchingEnding)
{
    struct Case {
        char const* path;
        std::optional<std::string_view> ext;
        Result<std::string> name;
    };
    // An ending is removed only when it matches exactly, case included. No leading dot is implied,
    // so txt leaves a., and an empty ending removes nothing. Matching the whole name leaves an
    // empty name.
    Case const cases[] = {
        { "a/b/", std::nullopt, "b" },
        { "dir/a.txt", ".txt", "a" },
        { "dir/a.txt", "txt", "a." },
        { "dir/a.txt", "a.txt", "" },
        { "dir/a.txt", ".md", "a.txt" },
        { "dir/a.txt", ".TXT", "a.txt" },
        { "dir/a.txt", "", "a.txt" },
        { "..", ".txt", failure(NO_BASENAME) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(basename(c.path, c.ext), c.name) << c.path << " " << c.ext.value_or("(none)");
}
