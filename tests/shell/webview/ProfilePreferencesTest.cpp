/*
 * Tests write_profile_preferences against a temporary profile folder with a Default subfolder. A
 * new profile gets the owned preferences, in a file that only its owner can read and write. Values
 * the browser already wrote are kept while the owned values override them, and writing a second
 * time changes nothing. A file that cannot be read as an object is copied to Preferences.bad
 * before a fresh one is written. The fixture's helpers read and write files in Default and look up
 * each owned value by JSON pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "shell/webview/chromium/ProfilePreferences.h"

using namespace kesto;
using namespace kesto::webview::chromium;

namespace {

class ProfilePreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Not below TMPDIR: other tests of this program point it at folders of their own.
        std::string pattern = (std::filesystem::current_path() / "kesto-preferences-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and returns null on failure, so the folder's name
        // is taken back from pattern.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
        std::filesystem::create_directories(m_folder / "Default");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path file(char const* name = "Preferences") const { return m_folder / "Default" / name; }
    void write(std::string const& text, char const* name = "Preferences") const { std::ofstream(file(name)) << text; }
    std::string read(char const* name = "Preferences") const
    {
        std::ostringstream text;
        text << std::ifstream(file(name)).rdbuf();
        return text.str();
    }

    // Every owned preference has its value in the file.
    void expect_owned(Json const& written) const
    {
        // Each owned key is a dotted path that becomes a JSON pointer, so "a.b" becomes "/a/b". A
        // missing member reads as null and fails the comparison unless the owned value is itself
        // null.
        for (auto const& [path, value] : owned_profile_preferences().items()) {
            std::string pointer = "/" + path;
            std::ranges::replace(pointer, '.', '/');
            EXPECT_EQ(written.value(Json::json_pointer(pointer), Json()), value) << path;
        }
    }

    std::filesystem::path m_folder;
};

}

TEST_F(ProfilePreferences, ANewProfileGetsTheOwnedPreferences)
{
    // With Default removed, this test also checks that the write creates the folder.
    std::filesystem::remove_all(m_folder / "Default");
    ASSERT_TRUE(write_profile_preferences(m_folder));
    expect_owned(Json::parse(read()));
    // Only the permission bits are compared, and they must be exactly owner read and write, that
    // is 0600.
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ProfilePreferences, WhatTheBrowserWroteStaysAndTheOwnedValuesWin)
{
    // expect_owned then checks that the owned values replaced whatever this file held at the same
    // paths, while exit_type and zoom, checked below, are kept.
    write(R"({"profile":{"exit_type":"Normal","password_manager_enabled":true},"translate":5,"zoom":{"level":1.5}})");
    ASSERT_TRUE(write_profile_preferences(m_folder));
    auto const written = Json::parse(read());
    expect_owned(written);
    EXPECT_EQ(written["profile"]["exit_type"], "Normal");
    EXPECT_EQ(written["zoom"]["level"], 1.5);
    // Written again, nothing changes.
    ASSERT_TRUE(write_profile_preferences(m_folder));
    EXPECT_EQ(Json::parse(read()), written);
}

TEST_F(ProfilePreferences, AnUnreadableFileIsSetAsideNotLost)
{
    // The three texts are a truncated object, an array and an empty file. Each one must reappear
    // byte for byte in Preferences.bad.
    for (std::string const text : { "{\"profile\": ", "[1, 2]", "" }) {
        write(text);
        ASSERT_TRUE(write_profile_preferences(m_folder)) << text;
        EXPECT_EQ(read("Preferences.bad"), text);
        expect_owned(Json::parse(read()));
    }
}
