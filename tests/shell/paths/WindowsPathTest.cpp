#include <gtest/gtest.h>

#include "shell/paths/WindowsPath.h"

using namespace kesto::paths;

namespace {

// Builds long names for the length limits, e.g. repeated("n", 256) is one unit past 255.
std::string repeated(std::string_view piece, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

}

TEST(WindowsPath, RecognisesEachPrefixKind)
{
    struct Case {
        char const* path;
        std::optional<PrefixKind> kind;
        char const* text;
    };
    Case const cases[] = {
        { R"(C:\x)", PrefixKind::Drive, "C:" },
        { "c:x", PrefixKind::Drive, "c:" },
        { R"(\\server\share\x)", PrefixKind::Unc, R"(\\server\share)" },
        { "//server/share", PrefixKind::Unc, "//server/share" },
        { R"(\\.\COM1)", PrefixKind::Device, R"(\\.\COM1)" },
        { "//./pipe/x", PrefixKind::Device, "//./pipe" },
        // Only the literal form is verbatim; Windows reads this one as a device path.
        { "//?/x/y", PrefixKind::Device, "//?/x" },
        { R"(\\?\C:\x)", PrefixKind::VerbatimDrive, R"(\\?\C:)" },
        { R"(\\?\C:)", PrefixKind::VerbatimDrive, R"(\\?\C:)" },
        { R"(\\?\UNC\server\share\x)", PrefixKind::VerbatimUnc, R"(\\?\UNC\server\share)" },
        { R"(\\?\UNC\server)", PrefixKind::VerbatimUnc, R"(\\?\UNC\server)" },
        { R"(\\?\Volume{1}\x)", PrefixKind::Verbatim, R"(\\?\Volume{1})" },
        // "/" does not separate inside a verbatim path, so this is no drive.
        { R"(\\?\C:/x\y)", PrefixKind::Verbatim, R"(\\?\C:/x)" },
        { R"(\\server)", std::nullopt, "" },
        { R"(\\server\)", std::nullopt, "" },
        { R"(\\\x)", std::nullopt, "" },
        { "1:x", std::nullopt, "" },
        { "x", std::nullopt, "" },
        { "", std::nullopt, "" },
    };
    for (auto const& c : cases) {
        auto const prefix = parse_prefix(c.path);
        // Comparing presence first lets the checks below dereference c.kind only when both sides
        // have a value.
        ASSERT_EQ(prefix.has_value(), c.kind.has_value()) << c.path;
        if (prefix) {
            EXPECT_EQ(prefix->kind, *c.kind) << c.path;
            EXPECT_EQ(prefix->text, c.text) << c.path;
        }
    }
}

TEST(WindowsPath, SplitsIntoComponents)
{
    using K = ComponentKind;
    struct Case {
        char const* path;
        std::vector<Component> parts;
    };
    // "." is dropped except as the first component, while ".." is always kept. Repeated and
    // trailing separators vanish, and the root always comes out as "\". A prefix is rewritten with
    // backslashes, and //?/ becomes \\.\.
    Case const cases[] = {
        { "a/./b//c\\", { { K::Name, "a" }, { K::Name, "b" }, { K::Name, "c" } } },
        { "./a", { { K::CurrentDir, "." }, { K::Name, "a" } } },
        { "../a/..", { { K::ParentDir, ".." }, { K::Name, "a" }, { K::ParentDir, ".." } } },
        { "/a", { { K::Root, "\\" }, { K::Name, "a" } } },
        { "C:.\\a", { { K::Prefix, "C:" }, { K::CurrentDir, "." }, { K::Name, "a" } } },
        { "//server/share/x", { { K::Prefix, R"(\\server\share)" }, { K::Root, "\\" }, { K::Name, "x" } } },
        { "//?/pipe/x", { { K::Prefix, R"(\\.\pipe)" }, { K::Root, "\\" }, { K::Name, "x" } } },
        // Verbatim: only "\" separates and "." is kept as written.
        { R"(\\?\C:\a/b\.\..)",
            { { K::Prefix, R"(\\?\C:)" }, { K::Root, "\\" }, { K::Name, "a/b" }, { K::CurrentDir, "." },
                { K::ParentDir, ".." } } },
        { R"(\\?\C:)", { { K::Prefix, R"(\\?\C:)" } } },
        { "", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(components(c.path), c.parts) << c.path;
}

TEST(WindowsPath, IsAbsoluteNeedsAPrefixAndARoot)
{
    struct Case {
        char const* path;
        bool absolute;
    };
    // Absolute means a prefix and a root; a UNC, device or verbatim prefix counts without a
    // trailing root, but a bare drive, drive-relative C:x or rooted \x does not.
    Case const cases[] = {
        { R"(C:\x)", true },
        { "C:/x", true },
        { R"(\\server\share\x)", true },
        { R"(\\server\share)", true },
        { R"(\\.\COM1)", true },
        { R"(\\?\C:\x)", true },
        { R"(\\?\C:)", true },
        { R"(\\?\UNC\server\share)", true },
        { R"(\\?\Volume{1})", true },
        { R"(\x)", false },
        { "/x", false },
        { "C:x", false },
        { "C:", false },
        { "x", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_absolute(c.path), c.absolute) << c.path;
}

TEST(WindowsPath, AppendFollowsTheJoiningRule)
{
    struct Case {
        char const* base;
        char const* appended;
        char const* joined;
    };
    // A separator is added only when the base does not already end with one, so appending "" to
    // C:\a gives C:\a\. A rooted path keeps only the base's prefix and is copied as written, so
    // "/x" stays "/x" after \\server\share. In the last row, "/" is no separator in a verbatim
    // path, so a backslash is still added after a/.
    Case const cases[] = {
        { R"(C:\a)", "b", R"(C:\a\b)" },
        { R"(C:\a\)", "b", R"(C:\a\b)" },
        { "C:/a/", "b", "C:/a/b" },
        { "", "b", "b" },
        { R"(C:\a)", "", R"(C:\a\)" },
        // A bare drive takes no separator: C: and b make the drive-relative C:b.
        { "C:", "b", "C:b" },
        // A root without a prefix keeps only the base's prefix.
        { R"(C:\a\b)", R"(\x)", R"(C:\x)" },
        { R"(\\server\share\a)", "/x", R"(\\server\share/x)" },
        { R"(a\b)", R"(\x)", R"(\x)" },
        // Any prefix replaces the base, absolute or not.
        { R"(C:\a)", R"(D:\x)", R"(D:\x)" },
        { R"(C:\a)", "D:x", "D:x" },
        { R"(C:\a)", R"(\\server\share)", R"(\\server\share)" },
        { R"(C:\a)", R"(\\?\D:\x)", R"(\\?\D:\x)" },
        // Onto a verbatim base the path goes as text, where only `\` separates.
        { R"(\\?\C:\a)", "b/../c/./d", R"(\\?\C:\a\b/../c/./d)" },
        { R"(\\?\C:\a)", "..", R"(\\?\C:\a\..)" },
        { R"(\\?\C:\a)", "/x/y", R"(\\?\C:/x/y)" },
        { R"(\\?\C:\a)", "", R"(\\?\C:\a\)" },
        { R"(\\?\C:\a/)", "b", R"(\\?\C:\a/\b)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(append(c.base, c.appended), c.joined) << c.base << " + " << c.appended;
}

TEST(WindowsPath, NormalizesLexically)
{
    struct Case {
        char const* path;
        char const* normalized;
    };
    // A ".." that would climb past the start is dropped: ../a gives a, and /.. gives \. Empty
    // names vanish and separators become backslashes. A UNC root climbed back to keeps its
    // trailing backslash. Inside a verbatim path, "a/b" stays one name.
    Case const cases[] = {
        { "a/./b/../c", R"(a\c)" },
        { "../a", "a" },
        { "a/..", "" },
        { "/..", "\\" },
        { R"(C:\a\..\..\b)", R"(C:\b)" },
        { "C:/x//y/", R"(C:\x\y)" },
        // A name follows a bare drive after a backslash; ".." then finds the root.
        { "C:a", R"(C:\a)" },
        { R"(C:a\..\..\b)", R"(C:\b)" },
        { "./", "" },
        { R"(\\server\share\a\..\..)", R"(\\server\share\)" },
        { "//server/share", R"(\\server\share)" },
        { "//?/pipe/x", R"(\\.\pipe\x)" },
        { R"(\\?\C:\a\.\b\..\c)", R"(\\?\C:\a\c)" },
        { R"(\\?\C:\a/b\c)", R"(\\?\C:\a/b\c)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(normalize_lexically(c.path), c.normalized) << c.path;

    // Names joined by the joining rule: a bare drive takes none.
    Case const rooted[] = {
        { "D:x", "D:x" },
        { R"(D:x\..\y)", "D:y" },
        { R"(C:\a\..\..\b)", R"(C:\b)" },
        { R"(\\?\C:\a\b)", R"(\\?\C:\a\b)" },
    };
    // With ByJoiningRule a drive-relative path stays relative, so D:x\..\y gives D:y; rooted paths
    // come out as with the default.
    for (auto const& c : rooted)
        EXPECT_EQ(normalize_lexically(c.path, NameJoining::ByJoiningRule), c.normalized) << c.path;
}

TEST(WindowsPath, ParentDropsTheLastComponent)
{
    struct Case {
        char const* path;
        std::optional<std::string> parent;
    };
    // parent works on text only: ".." has parent "", a/.. has parent a, and ./a has parent ".". A
    // path that is only a prefix, a root or nothing gives nullopt. A trailing separator is
    // ignored, and the parent of C:\a keeps its root C:\.
    Case const cases[] = {
        { R"(C:\a)", R"(C:\)" },
        { R"(C:\a\b\)", R"(C:\a)" },
        { "a/b/c", R"(a\b)" },
        { "a", "" },
        { "..", "" },
        { "a/..", "a" },
        { "./a", "." },
        { ".", "" },
        { "C:a", "C:" },
        { R"(\a)", "\\" },
        { R"(\\server\share\a)", R"(\\server\share\)" },
        { R"(\\?\C:\a)", R"(\\?\C:\)" },
        { R"(C:\)", std::nullopt },
        { "C:", std::nullopt },
        { "/", std::nullopt },
        { R"(\\server\share)", std::nullopt },
        { R"(\\server\share\)", std::nullopt },
        { R"(\\?\C:)", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parent(c.path), c.parent) << c.path;
}

TEST(WindowsPath, FileNameAndExtension)
{
    struct Case {
        char const* path;
        std::optional<std::string> name;
        std::optional<std::string> extension;
    };
    // The name is the last component after a trailing "." is skipped, and ".." has none. The
    // extension is what follows the last dot, but a dot that only starts the name gives none. So
    // .profile has no extension, while ..a has "a" and a. has "".
    Case const cases[] = {
        { "a/b/", "b", std::nullopt },
        { "dir/a.txt", "a.txt", "txt" },
        { "a.tar.gz", "a.tar.gz", "gz" },
        { "a.", "a.", "" },
        { ".profile", ".profile", std::nullopt },
        { "..a", "..a", "a" },
        { ".a.b", ".a.b", "b" },
        { "a/.", "a", std::nullopt },
        { R"(\\?\C:\a/b.c)", "a/b.c", "c" },
        { "..", std::nullopt, std::nullopt },
        { ".", std::nullopt, std::nullopt },
        { R"(C:\)", std::nullopt, std::nullopt },
        { R"(\\server\share)", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (auto const& c : cases) {
        auto const name = file_name(c.path);
        EXPECT_EQ(name, c.name) << c.path;
        // The extension is only asked for when a name exists, so both columns are nullopt for
        // nameless paths.
        EXPECT_EQ(name ? extension(*name) : std::nullopt, c.extension) << c.path;
    }
}

TEST(WindowsPath, PlainNamesExcludeWhatWindowsWouldRewrite)
{
    struct Case {
        std::string name;
        bool plain;
    };
    // The limit is 255 UTF-16 units, so 127 emoji plus "a" make 255 and pass, while 128 emoji make
    // 256 and fail. Controls, the reserved characters, and a trailing dot or space are refused.
    // For device names, lpt1.tar has stem lpt1 and is refused, nul.tar.gz has stem nul.tar and
    // passes, and .con has an empty stem.
    Case const cases[] = {
        { "report.txt", true },
        { "a b", true },
        { repeated("n", 255), true },
        { repeated("n", 256), false },
        // Lengths count UTF-16 units: each emoji is two.
        { repeated("\U0001F600", 127) + "a", true },
        { repeated("\U0001F600", 128), false },
        { "", false },
        { "tab\there", false },
        { std::string("nul\0x", 5), false },
        { "a\"b", false },
        { "a*b", false },
        { "a/b", false },
        { "a:b", false },
        { "a<b", false },
        { "a>b", false },
        { "a?b", false },
        { "a\\b", false },
        { "a|b", false },
        { "ends.", false },
        { "ends ", false },
        // DOS devices: the stem up to the last dot, trailing dots and spaces removed, in
        // any letter case.
        { "aux", false },
        { "AUX.txt", false },
        { "con .txt", false },
        { "aux..txt", false },
        { "Com1", false },
        { "lpt9.log", false },
        { "lpt1.tar", false },
        { "nul.tar.gz", true },
        { ".con", true },
        { "COM\u00B9", true },
        { "com10", true },
        { "lpt0", true },
        { "auxx", true },
        { "xaux.txt", true },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_plain_name(c.name), c.plain) << c.name;
}

TEST(WindowsPath, SimplifiesVerbatimDrivePathsOnlyWhenTheMeaningStays)
{
    // \\?\C:\ (7 units), a 200-unit name, \ and a name of the rest.
    auto const long_path = [](size_t total) {
        // The pieces add up to total: 7 + 200 + 1 + (total - 208).
        return R"(\\?\C:\)" + repeated("a", 200) + "\\" + repeated("b", total - 208);
    };
    struct Case {
        std::string path;
        std::string simplified;
    };
    Case const cases[] = {
        { R"(\\?\C:\a\b.txt)", R"(C:\a\b.txt)" },
        { R"(\\?\c:\a)", R"(c:\a)" },
        { R"(\\?\C:\)", R"(C:\)" },
        { long_path(260), long_path(260).substr(4) },
        { long_path(261), long_path(261) },
        { R"(\\?\C:\)" + repeated("n", 256), R"(\\?\C:\)" + repeated("n", 256) },
        { R"(\\?\C:)", R"(\\?\C:)" },
        { R"(\\?\C:\dir\aux.txt)", R"(\\?\C:\dir\aux.txt)" },
        { R"(\\?\C:\a\..\b)", R"(\\?\C:\a\..\b)" },
        { R"(\\?\C:\a\.\b)", R"(\\?\C:\a\.\b)" },
        { R"(\\?\C:\a/b)", R"(\\?\C:\a/b)" },
        { R"(\\?\C:\a.)", R"(\\?\C:\a.)" },
        { R"(\\?\UNC\server\share\x)", R"(\\?\UNC\server\share\x)" },
        { R"(\\?\Volume{1}\x)", R"(\\?\Volume{1}\x)" },
        { R"(C:\a)", R"(C:\a)" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(simplify_verbatim(c.path), c.simplified) << c.path;
}

TEST(WindowsPath, WithBackslashesRewritesSeparatorsOutsideVerbatimPaths)
{
    // Every "/" outside a verbatim path becomes "\", //?/ becomes the device form \\.\, and a
    // verbatim path keeps its "/".
    EXPECT_EQ(with_backslashes("C:/a/b"), R"(C:\a\b)");
    EXPECT_EQ(with_backslashes("//server/share/x"), R"(\\server\share\x)");
    EXPECT_EQ(with_backslashes("//?/pipe/x"), R"(\\.\pipe\x)");
    EXPECT_EQ(with_backslashes(R"(\\?\C:\a/b)"), R"(\\?\C:\a/b)");
}
