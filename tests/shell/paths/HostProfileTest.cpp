/*
 * Tests HostProfile, which maps a Unix-style host environment onto a Windows-style profile.
 * Per-user folders live under C:\Users\<user>, and every other host path goes under Z:. Each test
 * fills a HostEnvironment with user name, home, XDG folders, temp folder, user-dirs text, current
 * folder and executable, then hands it to the constructor and queries the result. known_folder and
 * host_folder give the two sides of each KnownFolder, and to_windows_path and to_host_path
 * translate single paths both ways. user_dir, the user-dirs reader, is checked on its own, and
 * from_process_environment against real variables and a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "shell/paths/HostProfile.h"
#include "shell/paths/UserDirs.h"

using namespace kesto::paths;

namespace {

// Each line tests one rule: DOCUMENTS is absolute and used as is, MUSIC is relative and ignored,
// PICTURES is set twice and the later line wins, and PUBLICSHARE is the home folder itself;
// folders with no line keep their defaults.
constexpr char const* USER_DIRS = R"(# written by the user-dirs tool
XDG_DESKTOP_DIR="$HOME/Bureau"
XDG_DOCUMENTS_DIR="/srv/docs"
XDG_MUSIC_DIR="Music2"
XDG_PICTURES_DIR="$HOME/Old"
XDG_PICTURES_DIR="$HOME/Bilder"
XDG_PUBLICSHARE_DIR="$HOME/"
)";

// A user whose host folders are all set apart, so that each mapping shows.
HostEnvironment bob()
{
    HostEnvironment environment;
    environment.user_name = "bob";
    environment.home = "/home/bob";
    // Config home is left unset here, so RoamingAppData falls back to home/.config.
    environment.xdg_data_home = "/data/bob";
    environment.tmpdir = "/scratch";
    environment.user_dirs = USER_DIRS;
    // One path is under home and one is not, so current_folder lands on C: and executable_path on
    // Z:.
    environment.current_folder = "/home/bob/work/site";
    environment.executable_path = "/opt/talvo/bin/talvo";
    return environment;
}

}

TEST(HostProfile, KnownFoldersAreTheWindowsProfileFoldersOverTheHostFolders)
{
    HostProfile const profile(bob());
    struct Case {
        KnownFolder folder;
        char const* windows;
        char const* host;
    };
    // Public is the one Windows folder that does not carry the user name, and Temporary's host
    // side comes from tmpdir, not /tmp.
    Case const cases[] = {
        { KnownFolder::Profile, R"(C:\Users\bob)", "/home/bob" },
        { KnownFolder::LocalAppData, R"(C:\Users\bob\AppData\Local)", "/data/bob" },
        { KnownFolder::RoamingAppData, R"(C:\Users\bob\AppData\Roaming)", "/home/bob/.config" },
        { KnownFolder::Desktop, R"(C:\Users\bob\Desktop)", "/home/bob/Bureau" },
        { KnownFolder::Documents, R"(C:\Users\bob\Documents)", "/srv/docs" },
        { KnownFolder::Downloads, R"(C:\Users\bob\Downloads)", "/home/bob/Downloads" },
        // A relative value in user-dirs.dirs is no folder: the default applies.
        { KnownFolder::Music, R"(C:\Users\bob\Music)", "/home/bob/Music" },
        { KnownFolder::Pictures, R"(C:\Users\bob\Pictures)", "/home/bob/Bilder" },
        { KnownFolder::Videos, R"(C:\Users\bob\Videos)", "/home/bob/Videos" },
        { KnownFolder::Public, R"(C:\Users\Public)", "/home/bob/" },
        { KnownFolder::Templates, R"(C:\Users\bob\AppData\Roaming\Microsoft\Windows\Templates)", "/home/bob/Templates" },
        { KnownFolder::Temporary, R"(C:\Users\bob\AppData\Local\Temp)", "/scratch" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(profile.known_folder(c.folder), c.windows) << c.windows;
        EXPECT_EQ(profile.host_folder(c.folder), c.host) << c.windows;
    }
    // Unlike known_folder(Temporary), temp_path ends with a backslash.
    EXPECT_EQ(profile.temp_path(), R"(C:\Users\bob\AppData\Local\Temp\)");
}

TEST(HostProfile, UnsetOrRelativeVariablesFallBackToTheUsualFolders)
{
    HostEnvironment environment;
    environment.user_name = "ann";
    environment.home = "/home/ann";
    // A relative config home counts as unset, just like the folders that are not given at all.
    environment.xdg_config_home = "relative/config";
    HostProfile const profile(environment);
    EXPECT_EQ(profile.host_folder(KnownFolder::LocalAppData), "/home/ann/.local/share");
    EXPECT_EQ(profile.host_folder(KnownFolder::RoamingAppData), "/home/ann/.config");
    EXPECT_EQ(profile.host_folder(KnownFolder::Desktop), "/home/ann/Desktop");
    EXPECT_EQ(profile.host_folder(KnownFolder::Public), "/home/ann/Public");
    // With no TMPDIR the temporary folder is /tmp.
    EXPECT_EQ(profile.host_folder(KnownFolder::Temporary), "/tmp");
}

TEST(HostProfile, HostPathsGetTheirWindowsNames)
{
    HostProfile const profile(bob());
    struct Case {
        char const* host;
        std::optional<std::string> windows;
    };
    Case const cases[] = {
        { "/home/bob", R"(C:\Users\bob)" },
        { "/home/bob/notes.txt", R"(C:\Users\bob\notes.txt)" },
        { "/home/bob/.config/app/x.json", R"(C:\Users\bob\AppData\Roaming\app\x.json)" },
        { "/data/bob/com.talvo.tourmanagement", R"(C:\Users\bob\AppData\Local\com.talvo.tourmanagement)" },
        { "/scratch/f", R"(C:\Users\bob\AppData\Local\Temp\f)" },
        { "/home/bob/Bureau/a", R"(C:\Users\bob\Desktop\a)" },
        { "/srv/docs", R"(C:\Users\bob\Documents)" },
        { "/home/bob/Templates/t.odt", R"(C:\Users\bob\AppData\Roaming\Microsoft\Windows\Templates\t.odt)" },
        // Everything else is on Z:.
        { "/usr/bin", R"(Z:\usr\bin)" },
        { "/", R"(Z:\)" },
        { "/home", R"(Z:\home)" },
        { "/home/bobby", R"(Z:\home\bobby)" },
        { "/srv/docs2", R"(Z:\srv\docs2)" },
        { "//usr/./lib/../bin/", R"(Z:\usr\bin)" },
        { "/home/bob/../bob/x", R"(C:\Users\bob\x)" },
        { "relative/path", std::nullopt },
        { "", std::nullopt },
        { "/tmp/a\\b", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(profile.to_windows_path(c.host), c.windows) << c.host;
}

TEST(HostProfile, WindowsPathsGetTheirHostFolders)
{
    HostProfile const profile(bob());
    struct Case {
        char const* windows;
        std::optional<std::string> host;
    };
    Case const cases[] = {
        { R"(C:\Users\bob)", "/home/bob" },
        { R"(C:\Users\bob\AppData\Local\com.talvo.tourmanagement)", "/data/bob/com.talvo.tourmanagement" },
        { R"(c:\USERS\Bob\appdata\LOCAL\x)", "/data/bob/x" },
        { R"(C:\Users\bob\AppData\Local\Temp\f)", "/scratch/f" },
        { R"(C:\Users\bob\AppData\LocalLow)", "/home/bob/AppData/LocalLow" },
        { R"(C:\Users\bob\AppData\Roaming\Microsoft\Windows\Templates)", "/home/bob/Templates" },
        { "C:/Users/bob/Desktop/a", "/home/bob/Bureau/a" },
        { R"(C:\Users\Public\x)", "/home/bob/x" },
        { R"(Z:\usr\bin)", "/usr/bin" },
        { R"(z:\)", "/" },
        { R"(Z:\a\..\..\etc)", "/etc" },
        { R"(\\?\Z:\usr\lib)", "/usr/lib" },
        { R"(\\?\C:\Users\bob\x)", "/home/bob/x" },
        { R"(C:\Users\bob\..\ann)", std::nullopt },
        { R"(C:\Windows)", std::nullopt },
        { R"(C:\)", std::nullopt },
        { R"(D:\x)", std::nullopt },
        { R"(\\server\share\x)", std::nullopt },
        { R"(\\.\COM1)", std::nullopt },
        { "Z:usr", std::nullopt },
        { R"(\usr)", std::nullopt },
        { R"(\\?\Z:\a/b)", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(profile.to_host_path(c.windows), c.host) << c.windows;
}

TEST(HostProfile, AUserFolderThatIsTheHomeFolderLeavesHomePathsToTheProfile)
{
    // XDG_PUBLICSHARE_DIR="$HOME/" marks the folder as unused.
    HostProfile const profile(bob());
    // Public's host folder is the home folder, yet a home path still maps to C:\Users\bob, not to
    // C:\Users\Public.
    EXPECT_EQ(profile.to_windows_path("/home/bob/x"), R"(C:\Users\bob\x)");
}

TEST(HostProfile, CurrentFolderAndExecutableAreWindowsPaths)
{
    HostProfile const profile(bob());
    EXPECT_EQ(profile.current_folder(), R"(C:\Users\bob\work\site)");
    EXPECT_EQ(profile.executable_path(), R"(Z:\opt\talvo\bin\talvo)");

    auto environment = bob();
    // current_folder is a Result, so a failure given in the environment comes back with its
    // message.
    environment.current_folder = kesto::failure("No such file or directory");
    // A missing executable gives nullopt rather than a failure.
    environment.executable_path.reset();
    HostProfile const lost(environment);
    EXPECT_EQ(lost.current_folder().error().message, "No such file or directory");
    EXPECT_EQ(lost.executable_path(), std::nullopt);
}

TEST(HostProfile, AnUnknownUserHasNoProfileFolders)
{
    auto environment = bob();
    environment.user_name.clear();
    environment.user_dirs.reset();
    // Without a user name no per-user folder exists, but C:\Users\Public still does, and home
    // paths fall to Z:.
    HostProfile const profile(environment);
    EXPECT_EQ(profile.known_folder(KnownFolder::LocalAppData), std::nullopt);
    EXPECT_EQ(profile.known_folder(KnownFolder::Public), R"(C:\Users\Public)");
    EXPECT_EQ(profile.to_windows_path("/home/bob/x"), R"(Z:\home\bob\x)");
}

TEST(UserDirs, ReadsQuotedFoldersUnderHomeOrAbsolute)
{
    struct Case {
        char const* text;
        std::optional<std::string> folder;
    };
    // $HOME is replaced only when it is followed by "/" or the closing quote, so $HOMEX fails.
    // Surrounding spaces and CR are trimmed, escaped quotes become plain quotes, and the last
    // usable line wins. A later relative line is skipped, so the earlier "/a" stands. Comments,
    // unquoted or unterminated values, a longer key name, a key with no value and empty text give
    // none.
    Case const cases[] = {
        { R"(XDG_DESKTOP_DIR="$HOME/Desktop")", "/home/bob/Desktop" },
        { R"(XDG_DESKTOP_DIR="$HOME")", "/home/bob" },
        { "  XDG_DESKTOP_DIR=\"/srv/d\"  \r\n", "/srv/d" },
        { R"(XDG_DESKTOP_DIR="$HOME/My \"Desk\"")", "/home/bob/My \"Desk\"" },
        { "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"", "/b" },
        { "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"relative\"", "/a" },
        { R"(# XDG_DESKTOP_DIR="/commented")", std::nullopt },
        { R"(XDG_DESKTOP_DIR="$HOMEX/d")", std::nullopt },
        { R"(XDG_DESKTOP_DIR=/unquoted)", std::nullopt },
        { R"(XDG_DESKTOP_DIR="/open)", std::nullopt },
        { R"(XDG_DESKTOP_DIRS="/other")", std::nullopt },
        { "XDG_DESKTOP_DIR", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(user_dir(c.text, "XDG_DESKTOP_DIR", "/home/bob"), c.folder) << c.text;
}

TEST(HostProfile, ReadsThisProcessEnvironment)
{
    // The process id in the folder name keeps runs in parallel from sharing a root.
    auto const root = std::filesystem::temp_directory_path() / ("host-profile-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "config");
    // The user-dirs file is read from XDG_CONFIG_HOME, so putting it under root/config is what
    // makes Downloads become Incoming.
    std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
    // The overwrite flag 1 makes these values replace whatever the test runner's environment held.
    setenv("USER", "carol", 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);

    auto const profile = HostProfile::from_process_environment();
    EXPECT_EQ(profile.user_name(), "carol");
    EXPECT_EQ(profile.host_folder(KnownFolder::Downloads), (root / "home" / "Incoming").string());
    EXPECT_EQ(profile.host_folder(KnownFolder::LocalAppData), (root / "data").string());
    EXPECT_EQ(profile.host_folder(KnownFolder::Temporary), (root / "tmp").string());
    // Converting back to host paths must give the real working folder and the /proc/self/exe
    // target, which checks both directions at once.
    EXPECT_EQ(profile.to_host_path(*profile.current_folder()), std::filesystem::current_path().string());
    EXPECT_EQ(profile.to_host_path(*profile.executable_path()), std::filesystem::read_symlink("/proc/self/exe").string());
    // The whole temporary root is removed once the checks have run.
    std::filesystem::remove_all(root);
}
