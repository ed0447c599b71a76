/*
 * Checks the packaging marker, a 27-character text made of a 24-character prefix and a 3-character
 * suffix that names how the program was packaged. package_kind gives a kind name only for an
 * exact, full-length match. rewrite_packaging_marker replaces the suffix inside a file's bytes in
 * place and keeps the file's size. A rewrite needs exactly one NUL-terminated marker in the file
 * and a suffix of at most three characters with no NUL; otherwise it fails and leaves the bytes as
 * they were.
 */
#include <gtest/gtest.h>

#include "commands/app/PackagingMarker.h"

using namespace kesto;
using namespace kesto::commands::app;

TEST(PackagingMarker, TheBuiltProgramSaysItWasPackagedWithTheInstallerOfWindows)
{
    // This ties the test to a build whose marker ends in NSS, which package_kind reads as nsis.
    EXPECT_EQ(packaging_marker(), "__KESTO_BUNDLE_TYPE_VAR_NSS");
    EXPECT_EQ(package_kind(packaging_marker()), "nsis");
}

TEST(PackagingMarker, KindsByMarkerSuffixAndLength)
{
    struct Case {
        std::string marker;
        std::optional<std::string_view> kind;
    };
    // A kind comes only from exactly 27 characters whose first 24 are the prefix and whose last 3
    // are one of the five suffixes listed first. The later groups vary the case, the length and
    // the prefix one at a time.
    Case const cases[] = {
        { "__KESTO_BUNDLE_TYPE_VAR_DEB", "deb" },
        { "__KESTO_BUNDLE_TYPE_VAR_RPM", "rpm" },
        { "__KESTO_BUNDLE_TYPE_VAR_APP", "appimage" },
        { "__KESTO_BUNDLE_TYPE_VAR_MSI", "msi" },
        { "__KESTO_BUNDLE_TYPE_VAR_NSS", "nsis" },
        // Suffixes are matched exactly.
        { "__KESTO_BUNDLE_TYPE_VAR_nss", std::nullopt },
        { "__KESTO_BUNDLE_TYPE_VAR_DMG", std::nullopt },
        { "__KESTO_BUNDLE_TYPE_VAR_XYZ", std::nullopt },
        // 26 and 28 characters, though the suffix would name a kind.
        { "__KESTO_BUNDLE_TYPE_VAR_NS", std::nullopt },
        { "__KESTO_BUNDLE_TYPE_VAR_NSSS", std::nullopt },
        { "__KESTO_BUNDLE_TYPE_VAR_", std::nullopt },
        { "", std::nullopt },
        // 27 characters whose first 24 are not the prefix.
        { "__KESTO_BUNDLE_TYPE_VAL_NSS", std::nullopt },
        { "XX__KESTO_BUNDLE_TYPE_VARNS", std::nullopt },
    };
    // The marker goes into the failure report so a failing row can be told apart from the others.
    for (auto const& c : cases)
        EXPECT_EQ(package_kind(c.marker), c.kind) << c.marker;
}

TEST(PackagingMarker, RewritingFindsTheOneFullMarkerInAFile)
{
    using namespace std::string_literals;
    // The prefix as a text constant of the program ends in NUL at once and is left alone.
    std::string const file = "\x7f" "ELF..."s + "__KESTO_BUNDLE_TYPE_VAR_\0\0\0\0\0"s + "code"s
        + "__KESTO_BUNDLE_TYPE_VAR_NSS\0"s + "tail"s;
    // Only the full marker with its suffix is searched for, so this offset lands past the bare
    // prefix that comes earlier in the file.
    auto const marker_offset = file.find("__KESTO_BUNDLE_TYPE_VAR_NSS");

    struct Case {
        std::string suffix;
        std::string marker_bytes;
    };
    // The 28 bytes from the offset are the prefix, three suffix bytes and the NUL. A shorter
    // suffix is padded with NULs, so "X" gives X and three NULs, and the empty suffix gives four
    // NULs.
    Case const cases[] = {
        { "DEB", "__KESTO_BUNDLE_TYPE_VAR_DEB\0"s },
        { "X", "__KESTO_BUNDLE_TYPE_VAR_X\0\0\0"s },
        { "", "__KESTO_BUNDLE_TYPE_VAR_\0\0\0\0"s },
    };
    for (auto const& c : cases) {
        // Each case rewrites its own copy, so one rewrite never feeds into the next.
        auto rewritten = file;
        ASSERT_TRUE(rewrite_packaging_marker(rewritten, c.suffix).has_value()) << c.suffix;
        // The size stays the same, so every byte outside the 28 keeps its offset.
        EXPECT_EQ(rewritten.size(), file.size());
        EXPECT_EQ(rewritten.substr(marker_offset, 28), c.marker_bytes) << c.suffix;
        // Nothing else changes.
        EXPECT_EQ(rewritten.substr(0, marker_offset), file.substr(0, marker_offset));
        EXPECT_EQ(rewritten.substr(marker_offset + 28), file.substr(marker_offset + 28));
    }
}

TEST(PackagingMarker, RewritingRefusesWhatItCannotDoExactly)
{
    using namespace std::string_literals;
    // The marker with its NUL is the only form a rewrite accepts.
    std::string const one = "__KESTO_BUNDLE_TYPE_VAR_NSS\0"s;
    struct Case {
        std::string file;
        std::string suffix;
        std::string message;
    };
    // Two terminated markers count as duplicates even when other bytes lie between them. A
    // four-character suffix, or one holding an embedded NUL, fails as well.
    Case const cases[] = {
        { "no marker here", "DEB", "the file holds no packaging marker" },
        // Without the terminating NUL the bytes are not the marker.
        { "__KESTO_BUNDLE_TYPE_VAR_NSS", "DEB", "the file holds no packaging marker" },
        { one + "..." + one, "DEB", "the file holds more than one packaging marker" },
        { one, "DEBS", "the suffix must be at most 3 characters, without NUL" },
        { one, "D\0B"s, "the suffix must be at most 3 characters, without NUL" },
    };
    for (auto const& c : cases) {
        auto file = c.file;
        EXPECT_EQ(rewrite_packaging_marker(file, c.suffix), failure(c.message)) << c.message;
        // After every refused rewrite the bytes still equal the case's original text.
        EXPECT_EQ(file, c.file);
    }
}
