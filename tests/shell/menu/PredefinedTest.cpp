/*
 * Tests two groups of predefined menu helpers. about_dialog turns an AboutMetadata into a task
 * dialog description. predefined_kind, predefined_name, predefined_default_text and
 * predefined_editing_key map between item names, kinds, default labels and editing keys. Both
 * tests are tables, so a new shape or item is one more row checked by the same loop.
 */
#include <gtest/gtest.h>

#include "shell/menu/Predefined.h"

using namespace kesto::shell::menu;

TEST(AboutDialog, ListsThePresentPartsInOrder)
{
    AboutMetadata full;
    full.name = "Talvo";
    full.version = "1.2.0";
    full.short_version = "1.2";
    // Authors are joined with ", ", so two names give "Ann, Bo".
    full.authors = std::vector<std::string> { "Ann", "Bo" };
    full.comments = "Tours made simple.";
    full.copyright = "(c) Talvo";
    full.license = "MIT";
    full.website = "https://talvo.com";
    full.website_label = "Home";
    full.credits = "not shown";

    AboutMetadata version_alone;
    version_alone.version = "2.0";
    AboutMetadata short_version_alone;
    short_version_alone.short_version = "2";
    // With no version the short version is dropped, and a website with no label prints the address
    // alone.
    short_version_alone.website = "https://talvo.com";
    AboutMetadata label_alone;
    label_alone.website_label = "Home";
    label_alone.copyright = "(c) Talvo";

    struct Case {
        // The metadata is held by reference; the named objects above outlive the loop that reads
        // them.
        AboutMetadata const& metadata;
        char const* title;
        char const* text;
    };
    Case const cases[] = {
        { full, "About Talvo", "Name: Talvo\nVersion: 1.2.0 (1.2)\nAuthors: Ann, Bo\nLicense: MIT\nWebsite: Home https://talvo.com\n\nTours made simple.\n\n(c) Talvo\n" },
        { version_alone, "About ", "Version: 2.0\n" },
        // Without a version the short version has no line of its own.
        { short_version_alone, "About ", "Website: https://talvo.com\n" },
        { label_alone, "About ", "Website: Home\n\n(c) Talvo\n" },
        { AboutMetadata {}, "About ", "" },
    };
    for (auto const& test_case : cases) {
        // The title is "About " plus the name, so an empty name leaves the trailing space; the
        // owner value passed in must come back unchanged.
        auto const dialog = about_dialog(test_case.metadata, 0x10);
        EXPECT_EQ(dialog.window_title, test_case.title);
        EXPECT_EQ(dialog.content, test_case.text);
        // These three hold for every case, whatever the metadata holds.
        EXPECT_EQ(dialog.icon, kesto::desktop::TaskDialogIcon::Information);
        EXPECT_TRUE(dialog.ok_button);
        EXPECT_TRUE(dialog.allow_cancellation);
        EXPECT_EQ(dialog.owner, 0x10u);
    }
}

TEST(PredefinedItems, NamesAndDefaultTextsRoundTrip)
{
    struct Case {
        char const* name;
        char const* text;
    };
    Case const cases[] = {
        { "Separator", "" }, { "Copy", "&Copy" }, { "Cut", "Cu&t" }, { "Paste", "&Paste" }, { "SelectAll", "Select &All" },
        { "Undo", "Undo" }, { "Redo", "Redo" }, { "Minimize", "&Minimize" }, { "Maximize", "Ma&ximize" },
        { "Fullscreen", "Toggle Full Screen" }, { "Hide", "&Hide" }, { "HideOthers", "Hide Others" }, { "ShowAll", "Show All" },
        { "CloseWindow", "Close" }, { "Quit", "&Exit" }, { "About", "&About" }, { "Services", "Services" },
        { "BringAllToFront", "Bring All to Front" },
    };
    for (auto const& test_case : cases) {
        // ASSERT stops this row before *kind is read when the name is not known.
        auto kind = predefined_kind(test_case.name);
        ASSERT_TRUE(kind) << test_case.name;
        // Each name must come back exactly as given, which makes the table a round trip.
        EXPECT_EQ(predefined_name(*kind), test_case.name);
        EXPECT_EQ(predefined_default_text(*kind), test_case.text);
    }
    // Lookup is case-sensitive: "Copy" parses, but "copy" does not.
    EXPECT_FALSE(predefined_kind("copy"));
    // Editing keys are character codes as uint16_t; Quit has none, so the optional is empty.
    EXPECT_EQ(predefined_editing_key(PredefinedKind::SelectAll), uint16_t { 'A' });
    EXPECT_EQ(predefined_editing_key(PredefinedKind::Redo), uint16_t { 'Y' });
    EXPECT_FALSE(predefined_editing_key(PredefinedKind::Quit));
}
