/*
 * Integration tests of the path and app command sets, run through an ApplicationHarness whose
 * desktop reports a made-up host environment for the user "ann" under a fresh temporary home.
 * `call` sends a command the way a page of "main" does, through the transport and its permission
 * tables. `call_directly` looks up the handler and invokes it with a hand-built Invocation,
 * pumping the harness until the handler answers. Most tests are tables of command, arguments and
 * the expected Result<Json>. The bundle-type tests spawn rewritten copies of this test executable
 * and tell each copy, through an environment variable, which answer its own run of one test must
 * see.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ApplicationHarness.h"
#include "commands/app/PackagingMarker.h"

using namespace kesto;
using kesto::test::ApplicationHarness;

namespace {

// Carries the JSON text of the answer that a spawned copy must expect from `bundle_type`.
constexpr char const* EXPECTED_BUNDLE_TYPE_VARIABLE = "KESTO_EXPECTED_BUNDLE_TYPE";
// This must name the test defined below exactly, because it is passed as `--gtest_filter` so that
// each spawned copy runs only that test.
constexpr char const* BUNDLE_TYPE_TEST = "AppCommands.BundleTypeReadsTheMarkerOfThisExecutable";

std::string repeated(char c, size_t count)
{
    return std::string(count, c);
}

// \\?\C:\ (7 units), a 200-unit name, \ and a name of the rest.
std::string verbatim_of_length(size_t total)
{
    // The layout is the 7-unit prefix, 200 'a', one separator, then `total - 208` 'b'. For
    // example, total 261 gives 53 'b'. `total` must be at least 208.
    return R"(\\?\C:\)" + repeated('a', 200) + "\\" + repeated('b', total - 208);
}

// Calls a command as the page of the web view "main" does, through the transport: the
// JSON of a success, or the failure's message.
Result<Json> call(ApplicationHarness& harness, std::string const& plugin, std::string const& command, std::string const& payload)
{
    // The harness answers with a status and JSON, like the page-facing transport.
    auto const result = harness.invoke("main", "plugin:" + plugin + "|" + command, Json::parse(payload));
    if (result.ok())
        return result.json;
    // A string error is passed on as its text and any other error value as serialized JSON. An
    // answer that is neither success nor error is reported with its status.
    if (result.is_error())
        return failure(result.json.is_string() ? result.json.get<std::string>() : to_json_text(result.json));
    return failure("no answer: status " + std::to_string(result.status));
}

// Calls a command's handler directly, as the transport would route it from the page of
// "main". For the commands that the permission tables refuse to every page.
Result<Json> call_directly(ApplicationHarness& harness, std::string const& plugin, std::string const& command, std::string const& payload)
{
    // The command set is found by plugin name and the handler by command name. Either lookup
    // failing yields the same "not found" message.
    auto const* set = harness.application().command_sets().find(plugin);
    auto const* handler = set ? set->find(command) : nullptr;
    if (!handler)
        return failure("Command " + command + " not found");
    // The handler may answer asynchronously, so `respond` stores the answer and the harness is
    // pumped until it is set.
    std::optional<bridge::Answer> answer;
    (*handler)(bridge::Invocation {
        .plugin = plugin,
        .command = command,
        .body = bridge::JsonBody { Json::parse(payload), payload },
        .headers = {},
        .window_label = "main",
        .webview_label = "main",
        .respond = [&answer](bridge::Answer given) { answer = std::move(given); },
    });
    harness.pump_until([&] { return answer.has_value(); });
    // `pump_until` can return without an answer, which is reported as a failure here.
    if (!answer)
        return failure("no answer");
    // JSON success text is parsed back into Json. A failure value becomes its string, or
    // serialized JSON when it is not a string. Any other answer alternative counts as a failure.
    return std::visit([](auto const& value) -> Result<Json> {
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, bridge::Answer::JsonSuccess>)
            return Json::parse(value.text);
        else if constexpr (std::is_same_v<Value, bridge::Answer::Failure>)
            return failure(value.value.is_string() ? value.value.template get<std::string>() : to_json_text(value.value));
        else
            return failure("unexpected bytes");
    },
        answer->value());
}

// A user "ann" whose host folders all lie in a fresh temporary home, set apart so that
// each shows: the current folder inside the local application data, the executable
// outside the profile.
class AppPathCommands : public ::testing::Test {
protected:
    // `m_home` is declared before `m_harness`, so it is initialized first and `options(m_home)`
    // sees the created folder.
    AppPathCommands()
        : m_home(make_home())
        , m_harness(options(m_home))
    {
    }

    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~AppPathCommands() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }

    static std::string make_home()
    {
        // mkdtemp replaces the X's in place. On failure the home is empty, and SetUp asserts
        // against that.
        std::string pattern = (std::filesystem::temp_directory_path() / "kesto-ann-XXXXXX").string();
        return mkdtemp(pattern.data()) ? pattern : std::string {};
    }

    static paths::HostEnvironment environment(std::string const& home)
    {
        // Data, config and temp folders all lie under the home. The current folder lies inside the
        // data folder and the executable lies outside the home. In the tables below, pages see the
        // data folder as C:\Users\ann\AppData\Local, the current folder as its `projects`
        // subfolder, and the executable's folder as Z:\opt\talvo\bin.
        paths::HostEnvironment environment;
        environment.user_name = "ann";
        environment.home = home;
        environment.xdg_data_home = home + "/data";
        environment.xdg_config_home = home + "/config";
        environment.tmpdir = home + "/tmp";
        environment.user_dirs = "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
        environment.current_folder = home + "/data/projects";
        environment.executable_path = "/opt/talvo/bin/talvo";
        return environment;
    }

    static ApplicationHarness::Options options(std::string const& home)
    {
        ApplicationHarness::Options options;
        options.desktop.host_environment = environment(home);
        return options;
    }

    // A fatal assertion here stops the test before any command is called on a harness that failed
    // to set up.
    void SetUp() override
    {
        ASSERT_FALSE(m_home.empty());
        m_harness.start_and_set_up();
        ASSERT_TRUE(m_harness.application().setup_done());
    }

    // The text overload passes the payload unchanged, which ArgumentErrors needs because its
    // expected messages carry exact column positions.
    Result<Json> invoke(std::string const& plugin, std::string const& command, std::string const& payload)
    {
        return call(m_harness, plugin, command, payload);
    }

    // This overload serializes the arguments first, which suits the tables that build payloads as
    // Json.
    Result<Json> invoke(std::string const& plugin, std::string const& command, Json const& arguments)
    {
        return call(m_harness, plugin, command, to_json_text(arguments));
    }

    Result<Json> invoke_directly(std::string const& plugin, std::string const& command, std::string const& payload)
    {
        return call_directly(m_harness, plugin, command, payload);
    }

    desktop::WindowHandle main_window() { return m_harness.window_handle("main"); }

    std::string m_home;
    ApplicationHarness m_harness;
};

// The folders of "ann" as pages see them.
constexpr char const* PROFILE = R"(C:\Users\ann)";
// These are the expected Windows-style forms of the host folders configured in `environment`.
constexpr char const* LOCAL = R"(C:\Users\ann\AppData\Local)";
constexpr char const* ROAMING = R"(C:\Users\ann\AppData\Roaming)";
// This is the current folder `home/data/projects` as pages see it, and it is the base for relative
// `resolve`.
constexpr char const* CURRENT = R"(C:\Users\ann\AppData\Local\projects)";

using AppCommands = AppPathCommands;

// Runs a program with one more environment variable; its exit status, or -1.
int run_program(std::string const& program, std::vector<std::string> arguments, std::string const& variable)
{
    // `arguments` is taken by value, so its strings stay writable and alive until posix_spawn has
    // copied argv.
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The child inherits the parent's whole environment plus the one extra entry.
    for (char** entry = environ; *entry; ++entry)
        envp.push_back(*entry);
    std::string variable_entry = variable;
    envp.push_back(variable_entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, so only its exit status is used.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int const spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // -1 covers a failed spawn, a failed wait and a child ended by a signal. Otherwise the child's
    // exit code is returned, which is 0 when its gtest run passes.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string in(char const* folder, std::string const& rest)
{
    return std::string(folder) + "\\" + rest;
}

}

namespace kesto {

// Shows results as text in failure reports.
template<typename T>
void PrintTo(Result<T> const& result, std::ostream* out)
{
    // Being declared in namespace kesto lets gtest find this through argument-dependent lookup
    // when it prints a mismatched Result.
    if (result)
        *out << ::testing::PrintToString(*result);
    else
        *out << "failure " << ::testing::PrintToString(result.error().message);
}

}

TEST_F(AppPathCommands, ResolveDirectoryAnswersEveryCodeFromTheUsersFolders)
{
    struct Case {
        int code;
        Result<Json> answer;
    };
    // Each of the codes 1 to 23 has an answer. Codes 19, 20 and 22 have no folder here. Code 11 is
    // the executable's folder on drive Z. Codes 13 and 14 give the roaming folder plus the
    // identifier, codes 15 to 17 the local one, and code 21 the profile.
    Case const cases[] = {
        { 1, in(PROFILE, "Music") },
        { 2, LOCAL },
        { 3, ROAMING },
        { 4, ROAMING },
        { 5, LOCAL },
        { 6, in(PROFILE, "Documents") },
        { 7, in(PROFILE, "Downloads") },
        { 8, in(PROFILE, "Pictures") },
        { 9, R"(C:\Users\Public)" },
        { 10, in(PROFILE, "Videos") },
        { 11, R"(Z:\opt\talvo\bin)" },
        { 12, in(LOCAL, R"(Temp\)") },
        { 13, in(ROAMING, "com.talvo.tourmanagement") },
        { 14, in(ROAMING, "com.talvo.tourmanagement") },
        { 15, in(LOCAL, "com.talvo.tourmanagement") },
        { 16, in(LOCAL, "com.talvo.tourmanagement") },
        { 17, in(LOCAL, R"(com.talvo.tourmanagement\logs)") },
        { 18, in(PROFILE, "Desktop") },
        { 19, failure("unknown path") },
        { 20, failure("unknown path") },
        { 21, PROFILE },
        { 22, failure("unknown path") },
        { 23, in(ROAMING, R"(Microsoft\Windows\Templates)") },
    };
    for (auto const& c : cases) {
        // The first call sends no `path` key. The second sends an explicit null, and both must
        // give the same answer.
        EXPECT_EQ(invoke("path", "resolve_directory", Json { { "directory", c.code } }), c.answer) << c.code;
        // An explicit null path is no path.
        EXPECT_EQ(invoke("path", "resolve_directory", Json { { "directory", c.code }, { "path", nullptr } }), c.answer) << c.code;
    }
}

TEST_F(AppPathCommands, EdgeCasesOfEveryPathCommand)
{
    struct Case {
        char const* command;
        Json arguments;
        Result<Json> answer;
    };
    // `paths` builds {"paths":[...]} for join and resolve, and `path` builds {"path":text} for the
    // single-path commands.
    auto const paths = [](std::initializer_list<char const*> list) { return Json { { "paths", Json(std::vector<std::string>(list.begin(), list.end())) } }; };
    auto const path = [](char const* text) { return Json { { "path", text } }; };
    Case const cases[] = {
        { "normalize", path("a/./b/../c"), R"(a\c)" },
        { "normalize", path("../a"), "a" },
        { "normalize", path(""), "" },
        { "normalize", path("."), "." },
        { "normalize", path(".."), ".." },
        { "normalize", path("a/b/"), R"(a\b\)" },
        { "normalize", path("C:a"), R"(C:\a)" },
        { "normalize", path("./"), "\\" },
        { "normalize", path(R"(\\?\C:\d\con.txt)"), R"(\\?\C:\d\con.txt)" },
        { "normalize", path(R"(\\?\C:\d\nul.tar.gz)"), R"(C:\d\nul.tar.gz)" },
        { "normalize", path("\\\\?\\C:\\d\\COM\u00B9"), "C:\\d\\COM\u00B9" },
        { "join", paths({ "a", "b" }), R"(a\b)" },
        { "join", paths({}), "." },
        { "join", paths({ "", "a" }), R"(\a)" },
        { "join", paths({ "C:/x", "/y" }), R"(C:\x\y)" },
        { "resolve", paths({ R"(C:\a)", "b", "..", "c" }), R"(C:\a\c)" },
        { "resolve", paths({}), CURRENT },
        { "resolve", paths({ "x", "../../y" }), in(LOCAL, "y") },
        { "resolve", paths({ "D:x" }), "D:x" },
        { "resolve", paths({ R"(\\?\C:\a)", "b/c" }), R"(\\?\C:\a\b/c)" },
        { "resolve_directory", Json { { "directory", 11 }, { "path", "../x" } }, R"(Z:\opt\talvo\bin\_up_\x)" },
        { "resolve_directory", Json { { "directory", 14 }, { "path", "db/main.sqlite" } }, in(ROAMING, R"(com.talvo.tourmanagement\db\main.sqlite)") },
        { "resolve_directory", Json { { "directory", 19 }, { "path", "x" } }, failure("unknown path") },
        { "dirname", path(R"(C:\)"), failure("path does not have a parent") },
        { "dirname", path(R"(C:\a)"), R"(C:\)" },
        { "dirname", path("a"), "" },
        { "dirname", path(""), failure("path does not have a parent") },
        { "extname", path(".profile"), failure("path does not have an extension") },
        { "extname", path("a.txt"), "txt" },
        { "extname", path("a.tar.gz"), "gz" },
        { "extname", path("a."), "" },
        { "extname", path("a"), failure("path does not have an extension") },
        { "extname", path("dir/.."), failure("path does not have an extension") },
        { "basename", path("a/b/"), "b" },
        { "basename", Json { { "path", "a.txt" }, { "ext", ".txt" } }, "a" },
        { "basename", Json { { "path", "a.txt" }, { "ext", "txt" } }, "a." },
        { "basename", Json { { "path", "a.txt" }, { "ext", "a.txt" } }, "" },
        { "basename", Json { { "path", "a.txt" }, { "ext", ".md" } }, "a.txt" },
        { "basename", Json { { "path", "a.txt" }, { "ext", nullptr } }, "a.txt" },
        { "basename", path(".."), failure("path does not have a basename") },
        { "basename", path(R"(C:\)"), failure("path does not have a basename") },
        { "basename", path(""), failure("path does not have a basename") },
        { "is_absolute", path(R"(C:\x)"), true },
        { "is_absolute", path("C:/x"), true },
        { "is_absolute", path(R"(\\server\share\x)"), true },
        { "is_absolute", path(R"(\\?\C:\x)"), true },
        { "is_absolute", path(R"(\x)"), false },
        { "is_absolute", path("/x"), false },
        { "is_absolute", path("C:x"), false },
        { "is_absolute", path("x"), false },
    };
    // The failure message names the command and its arguments, so a failing row can be identified.
    for (auto const& c : cases)
        EXPECT_EQ(invoke("path", c.command, c.arguments), c.answer) << c.command << " " << to_json_text(c.arguments);
}

// Each kind of path through every command: what each answers, and that every answer is
// written with `\`.
TEST_F(AppPathCommands, EachPrefixKindThroughEveryCommand)
{
    // Wrapping in Result lets a failure sit in any column of Case beside the successful answers.
    auto const none = [](char const* text) { return Result<Json>(failure(text)); };
    auto const NO_PARENT = none("path does not have a parent");
    auto const NO_BASENAME = none("path does not have a basename");
    auto const NO_EXTENSION = none("path does not have an extension");
    struct Case {
        std::string path;
        Result<Json> normalize;
        Result<Json> dirname;
        Result<Json> basename;
        Result<Json> extname;
        bool absolute;
        // join([path, "n"]), resolve([path]) and resolve_directory(14, path).
        Result<Json> joined;
        Result<Json> resolved;
        Result<Json> below_app_data;
    };
    // The 256-unit name and the 261-unit path test that long names and paths keep their verbatim
    // prefix.
    std::string const name256 = repeated('n', 256);
    std::string const long_path = verbatim_of_length(261);
    // Each row gives the path and then the answers of normalize, dirname, basename and extname,
    // whether it is absolute, and the join, resolve and resolve_directory(14) answers.
    Case const cases[] = {
        // UNC, with either separator.
        { R"(\\server\share\dir\f.txt)", R"(\\server\share\dir\f.txt)", R"(\\server\share\dir)", "f.txt", "txt", true,
            R"(\\server\share\dir\f.txt\n)", R"(\\server\share\dir\f.txt)", R"(\\server\share\dir\f.txt)" },
        { "//server/share/x", R"(\\server\share\x)", R"(\\server\share\)", "x", NO_EXTENSION, true,
            R"(\\server\share\x\n)", R"(\\server\share\x)", R"(\\server\share\x)" },
        // Device.
        { R"(\\.\pipe\name.x)", R"(\\.\pipe\name.x)", R"(\\.\pipe\)", "name.x", "x", true,
            R"(\\.\pipe\name.x\n)", R"(\\.\pipe\name.x)", R"(\\.\pipe\name.x)" },
        { R"(\\.\COM1)", R"(\\.\COM1)", NO_PARENT, NO_BASENAME, NO_EXTENSION, true,
            R"(\\.\COM1\n)", R"(\\.\COM1)", R"(\\.\COM1)" },
        // Verbatim, simplified once ".." is gone.
        { R"(\\?\C:\dir\..\f.txt)", R"(C:\f.txt)", R"(\\?\C:\dir\..)", "f.txt", "txt", true,
            R"(C:\f.txt\n)", R"(C:\f.txt)", R"(\\?\C:\dir\..\f.txt)" },
        { R"(\\?\C:\dir\f.txt)", R"(C:\dir\f.txt)", R"(C:\dir)", "f.txt", "txt", true,
            R"(C:\dir\f.txt\n)", R"(C:\dir\f.txt)", R"(C:\dir\f.txt)" },
        // Verbatim, kept by a reserved name.
        { R"(\\?\C:\dir\aux.txt)", R"(\\?\C:\dir\aux.txt)", R"(C:\dir)", "aux.txt", "txt", true,
            R"(\\?\C:\dir\aux.txt\n)", R"(\\?\C:\dir\aux.txt)", R"(\\?\C:\dir\aux.txt)" },
        // A reserved name outside a verbatim path is only a name.
        { R"(C:\dir\aux.txt)", R"(C:\dir\aux.txt)", R"(C:\dir)", "aux.txt", "txt", true,
            R"(C:\dir\aux.txt\n)", R"(C:\dir\aux.txt)", R"(C:\dir\aux.txt)" },
        // Verbatim, where "/" is part of a name.
        { R"(\\?\C:\a.b/c)", R"(\\?\C:\a.b/c)", R"(C:\)", "a.b/c", "b/c", true,
            R"(\\?\C:\a.b/c\n)", R"(\\?\C:\a.b/c)", R"(\\?\C:\a.b/c)" },
        // Verbatim UNC and other verbatim names are never simplified.
        { R"(\\?\UNC\server\share\x.y)", R"(\\?\UNC\server\share\x.y)", R"(\\?\UNC\server\share\)", "x.y", "y", true,
            R"(\\?\UNC\server\share\x.y\n)", R"(\\?\UNC\server\share\x.y)", R"(\\?\UNC\server\share\x.y)" },
        // A 256-unit name, kept verbatim.
        { R"(\\?\C:\)" + name256, R"(\\?\C:\)" + name256, R"(C:\)", name256, NO_EXTENSION, true,
            R"(\\?\C:\)" + name256 + R"(\n)", R"(\\?\C:\)" + name256, R"(\\?\C:\)" + name256 },
        // 261 units in all, kept verbatim; its parent is short enough to lose the prefix.
        { long_path, long_path, R"(C:\)" + repeated('a', 200), repeated('b', 53), NO_EXTENSION, true,
            long_path + R"(\n)", long_path, long_path },
        // Mixed and repeated separators.
        { R"(C:/x\y//z.q)", R"(C:\x\y\z.q)", R"(C:\x\y)", "z.q", "q", true,
            R"(C:\x\y\z.q\n)", R"(C:\x\y\z.q)", R"(C:\x\y\\z.q)" },
        // Rooted and drive-relative paths: normalizing puts a backslash after the drive,
        // resolving keeps the path drive-relative.
        { R"(\x\y)", R"(\x\y)", R"(\x)", "y", NO_EXTENSION, false,
            R"(\x\y\n)", R"(C:\x\y)", R"(C:\x\y)" },
        { "C:a/b", R"(C:\a\b)", "C:a", "b", NO_EXTENSION, false,
            R"(C:\a\b\n)", R"(C:a\b)", R"(C:a\b)" },
        { "a/b.c", R"(a\b.c)", "a", "b.c", "c", false,
            R"(a\b.c\n)", in(CURRENT, R"(a\b.c)"), in(ROAMING, R"(com.talvo.tourmanagement\a\b.c)") },
    };
    for (auto const& c : cases) {
        Json const path { { "path", c.path } };
        EXPECT_EQ(invoke("path", "normalize", path), c.normalize) << c.path;
        EXPECT_EQ(invoke("path", "dirname", path), c.dirname) << c.path;
        EXPECT_EQ(invoke("path", "basename", path), c.basename) << c.path;
        EXPECT_EQ(invoke("path", "extname", path), c.extname) << c.path;
        EXPECT_EQ(invoke("path", "is_absolute", path), Result<Json>(c.absolute)) << c.path;
        // The "\n" in the expected join answers is a backslash followed by the name "n", not a
        // newline, because the rows are raw strings.
        EXPECT_EQ(invoke("path", "join", Json { { "paths", { c.path, "n" } } }), c.joined) << c.path;
        EXPECT_EQ(invoke("path", "resolve", Json { { "paths", { c.path } } }), c.resolved) << c.path;
        // Code 14 is the roaming folder plus the identifier, so a relative path lands below it and
        // an absolute one stays as it is.
        EXPECT_EQ(invoke("path", "resolve_directory", Json { { "directory", 14 }, { "path", c.path } }), c.below_app_data) << c.path;
    }
}

// The column in each message is where the parser stopped. For example, in {"directory":0} the
// prefix is 13 characters and the 0 is the 14th, while "24" ends at column 15.
TEST_F(AppPathCommands, ArgumentErrors)
{
    constexpr char const* CODES = "expected one of 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
    // Every argument error has the shape "invalid args `key` for command `command`: reason".
    auto const error = [](std::string const& key, std::string const& command, std::string const& reason) {
        return Result<Json>(failure("invalid args `" + key + "` for command `" + command + "`: " + reason));
    };
    struct Case {
        char const* command;
        char const* payload;
        Result<Json> answer;
    };
    Case const cases[] = {
        // Codes outside 1 to 23 list the accepted ones.
        { "resolve_directory", R"({"directory":0})", error("directory", "resolve_directory", std::string("invalid value: 0, ") + CODES + " at line 1 column 14") },
        { "resolve_directory", R"({"directory":24})", error("directory", "resolve_directory", std::string("invalid value: 24, ") + CODES + " at line 1 column 15") },
        { "resolve_directory", R"({"directory":-1})", error("directory", "resolve_directory", std::string("invalid value: -1, ") + CODES + " at line 1 column 15") },
        { "resolve_directory", R"({"directory":65536})", error("directory", "resolve_directory", std::string("invalid value: 65536, ") + CODES + " at line 1 column 18") },
        // Values of another type.
        { "resolve_directory", R"({"directory":"3"})", error("directory", "resolve_directory", R"(invalid type: string "3", expected u16 at line 1 column 16)") },
        { "resolve_directory", R"({"directory":3.5})", error("directory", "resolve_directory", "invalid type: floating point `3.5`, expected u16 at line 1 column 16") },
        { "resolve_directory", R"({"directory":18446744073709551615})", error("directory", "resolve_directory", "invalid type: integer `18446744073709551615`, expected u16 at line 1 column 33") },
        { "resolve_directory", R"({"path":"x"})", error("directory", "resolve_directory", "command resolve_directory missing required key directory") },
        { "resolve_directory", R"({"directory":3,"path":7})", error("path", "resolve_directory", "invalid type: integer `7`, expected a string at line 1 column 23") },
        { "resolve", R"({})", error("paths", "resolve", "command resolve missing required key paths") },
        { "resolve", R"({"paths":"a"})", error("paths", "resolve", R"(invalid type: string "a", expected a sequence at line 1 column 12)") },
        { "join", R"({"paths":["a",1]})", error("paths", "join", "invalid type: integer `1`, expected a string at line 1 column 16") },
        { "join", R"({"paths":null})", error("paths", "join", "invalid type: null, expected a sequence at line 1 column 13") },
        { "normalize", R"({"path":null})", error("path", "normalize", "invalid type: null, expected a string at line 1 column 12") },
        { "dirname", R"({})", error("path", "dirname", "command dirname missing required key path") },
        { "basename", R"({"path":"a","ext":false})", error("ext", "basename", "invalid type: boolean `false`, expected a string at line 1 column 23") },
        { "is_absolute", R"({"path":["x"]})", error("path", "is_absolute", "invalid type: sequence, expected a string at line 1 column 13") },
    };
    // The payload goes through the text overload, so the parser sees it byte for byte and the
    // columns match.
    for (auto const& c : cases)
        EXPECT_EQ(invoke("path", c.command, std::string(c.payload)), c.answer) << c.payload;
}

// A second user whose current folder read fails with "Permission denied". The command that needs
// the current folder fails with that text.
TEST(PathCommandsOnAnotherDesktop, UnreadableFoldersFailWithTheirTexts)
{
    // A user whose current folder and executable cannot be read.
    ApplicationHarness::Options options;
    paths::HostEnvironment environment;
    environment.user_name = "bo";
    environment.current_folder = failure("Permission denied");
    options.desktop.host_environment = environment;
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    ASSERT_TRUE(harness.application().setup_done());

    EXPECT_EQ(call(harness, "path", "resolve", R"({"paths":["x"]})"), failure("failed to read current dir: Permission denied"));
    // The executable folder is not available here, so code 11 answers "unknown path", with or
    // without a path.
    EXPECT_EQ(call(harness, "path", "resolve_directory", R"({"directory":11})"), failure("unknown path"));
    EXPECT_EQ(call(harness, "path", "resolve_directory", R"({"directory":11,"path":"x"})"), failure("unknown path"));
    // Code 21 still answers the profile folder of "bo".
    EXPECT_EQ(call(harness, "path", "resolve_directory", R"({"directory":21})"), Result<Json>(R"(C:\Users\bo)"));
    // The pure operations need no folder.
    EXPECT_EQ(call(harness, "path", "join", R"({"paths":["a","b"]})"), Result<Json>(R"(a\b)"));
}

// These commands take no arguments and answer fixed facts from the application's configuration.
// The listener commands are not registered at all.
TEST_F(AppCommands, FactsAboutTheApplication)
{
    struct Case {
        char const* command;
        Result<Json> answer;
    };
    Case const cases[] = {
        { "version", "0.1.0" },
        { "name", "Talvo Tour Management Platform" },
        { "kesto_version", "0.1.0" },
        { "identifier", "com.talvo.tourmanagement" },
        { "supports_multiple_windows", true },
        // Not on this platform.
        { "register_listener", failure("Command register_listener not found") },
        { "remove_listener", failure("Command remove_listener not found") },
    };
    for (auto const& c : cases)
        EXPECT_EQ(invoke("app", c.command, std::string("{}")), c.answer) << c.command;
}

// When the test is run directly, with no variable set, the answer must be "nsis". Each spawned
// copy parses the JSON it was given and expects that instead.
TEST_F(AppCommands, BundleTypeReadsTheMarkerOfThisExecutable)
{
    // The test below runs copies of this program with their marker rewritten, and says
    // through the environment what each copy must answer.
    Json expected = "nsis";
    if (char const* given = std::getenv(EXPECTED_BUNDLE_TYPE_VARIABLE))
        expected = Json::parse(given);
    EXPECT_EQ(invoke("app", "bundle_type", std::string("{}")), Result<Json>(expected));
}

// Reads this executable's own bytes through /proc/self/exe. Each case rewrites the packaging
// marker in a fresh copy of those bytes, writes the result to the temporary home, makes it
// executable and runs only BUNDLE_TYPE_TEST in it.
TEST_F(AppCommands, RewritingTheMarkerInTheExecutableFileChangesBundleType)
{
    std::string program;
    {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(program.empty());
    auto const copy = m_home + "/packaged";

    struct Case {
        char const* suffix;
        char const* expected;
        int status;
    };
    // Status 0 means the copy's answer matched the expectation. For the "MSI" case the copy is
    // told to expect "nsis", which does not match its own marker, so its run fails with status 1.
    Case const cases[] = {
        { "DEB", R"("deb")", 0 },
        { "APP", R"("appimage")", 0 },
        { "XYZ", "null", 0 },
        // A marker of 26 characters.
        { "NS", "null", 0 },
        // The copy answers what its file says, not what this build said: a wrong
        // expectation fails.
        { "MSI", R"("nsis")", 1 },
    };
    for (auto const& c : cases) {
        // Each case starts from the unmodified bytes, so one rewrite does not carry into the next.
        auto rewritten = program;
        ASSERT_TRUE(commands::app::rewrite_packaging_marker(rewritten, c.suffix).has_value());
        {
            std::ofstream out(copy, std::ios::binary | std::ios::trunc);
            out.write(rewritten.data(), static_cast<std::streamsize>(rewritten.size()));
            ASSERT_TRUE(out.good());
        }
        // Replaces the copy's permissions with read, write and execute for the owner only.
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        EXPECT_EQ(run_program(copy, { std::string("--gtest_filter=") + BUNDLE_TYPE_TEST },
                      std::string(EXPECTED_BUNDLE_TYPE_VARIABLE) + "=" + c.expected),
            c.status)
            << c.suffix;
    }
}

// app_hide and app_show are called directly. They affect the main window's visibility, which is
// checked after each call.
TEST_F(AppCommands, HideAndShowEveryWindow)
{
    auto const window = main_window();
    ASSERT_TRUE(m_harness.desktop().is_visible(window));
    EXPECT_EQ(invoke_directly("app", "app_hide", std::string("{}")), Result<Json>(nullptr));
    EXPECT_FALSE(m_harness.desktop().is_visible(window));
    EXPECT_EQ(invoke_directly("app", "app_show", std::string("{}")), Result<Json>(nullptr));
    EXPECT_TRUE(m_harness.desktop().is_visible(window));
}

TEST_F(AppCommands, SetAppThemeOverridesTheSystemUntilCleared)
{
    auto& desktop = m_harness.desktop();
    auto const window = main_window();
    // Reads the theme that the shell keeps in the state of the window "main".
    auto const theme = [&] { return m_harness.shell().window("main")->state.theme; };

    EXPECT_EQ(invoke_directly("app", "set_app_theme", std::string(R"({"theme":"dark"})")), Result<Json>(nullptr));
    EXPECT_EQ(theme(), desktop::Theme::Dark);
    EXPECT_TRUE(desktop.has_dark_title_bar(window));

    // The system's change does not reach a window with a theme of its own.
    desktop.change_system_theme(desktop::Theme::Light);
    // The pump lets the system-theme change event be delivered before the window's theme is
    // checked again.
    m_harness.pump();
    EXPECT_EQ(theme(), desktop::Theme::Dark);

    desktop.change_system_theme(desktop::Theme::Dark);
    m_harness.pump();
    // The system is set to dark before this call, so the window turning light can only come from
    // the override.
    EXPECT_EQ(invoke_directly("app", "set_app_theme", std::string(R"({"theme":"light"})")), Result<Json>(nullptr));
    EXPECT_EQ(theme(), desktop::Theme::Light);
    EXPECT_FALSE(desktop.has_dark_title_bar(window));

    // No theme: the windows follow the system again, at once and on later changes.
    EXPECT_EQ(invoke_directly("app", "set_app_theme", std::string(R"({"theme":null})")), Result<Json>(nullptr));
    // Clearing the override applies the current system theme (dark) at once, and later system
    // changes are followed again.
    EXPECT_EQ(theme(), desktop::Theme::Dark);
    EXPECT_TRUE(desktop.has_dark_title_bar(window));
    desktop.change_system_theme(desktop::Theme::Light);
    m_harness.pump();
    EXPECT_EQ(theme(), desktop::Theme::Light);
}

// The permission tables refuse these commands to every page, so they are called directly, while
// argument checking still applies.
TEST_F(AppCommands, CommandsNotGrantedToPages)
{
    auto const error = [](std::string const& key, std::string const& command, std::string const& reason) {
        return Result<Json>(failure("invalid args `" + key + "` for command `" + command + "`: " + reason));
    };
    // Sixteen values, because `uuid` must be an array of exactly 16 bytes.
    std::string const store = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]";
    struct Case {
        char const* command;
        std::string payload;
        Result<Json> answer;
    };
    Case const cases[] = {
        { "set_app_theme", R"({"theme":"blue"})", error("theme", "set_app_theme", "unknown variant `blue`, expected `light` or `dark` at line 1 column 15") },
        { "set_app_theme", R"({"theme":1})", error("theme", "set_app_theme", "invalid type: integer `1`, expected one of `light`, `dark` at line 1 column 10") },
        { "fetch_data_store_identifiers", "{}", Json::array() },
        { "set_dock_visibility", R"({"visible":false})", nullptr },
        { "set_dock_visibility", R"({})", error("visible", "set_dock_visibility", "command set_dock_visibility missing required key visible") },
        { "remove_data_store", R"({"uuid":)" + store + "}", nullptr },
        { "remove_data_store", R"({"uuid":[1,2,3]})", error("uuid", "remove_data_store", "invalid length 3, expected an array of length 16 at line 1 column 15") },
        { "remove_data_store", R"({"uuid":[256,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})", error("uuid", "remove_data_store", "invalid value: integer `256`, expected u8 at line 1 column 50") },
        { "remove_data_store", R"({"uuid":"x"})", error("uuid", "remove_data_store", R"(invalid type: string "x", expected an array of length 16 at line 1 column 11)") },
    };
    for (auto const& c : cases)
        EXPECT_EQ(invoke_directly("app", c.command, c.payload), c.answer) << c.payload;
}

TEST_F(AppCommands, DefaultWindowIconHandsTheCallerACopyOfTheIcon)
{
    // The context's icon, against which each handle's size and pixels are compared.
    auto const& icon = m_harness.application().context().default_icon;
    ASSERT_TRUE(icon);
    auto const first = invoke_directly("app", "default_window_icon", std::string("{}"));
    auto const second = invoke_directly("app", "default_window_icon", std::string("{}"));
    ASSERT_TRUE(first && first->is_number_unsigned()) << (first ? to_json_text(*first) : first.error().message);
    ASSERT_TRUE(second && second->is_number_unsigned());
    // Each call registers a new resource id for the icon.
    EXPECT_NE(*first, *second) << "every call enters a handle of its own";

    // The page reads it back through the image commands of its own table.
    EXPECT_EQ(invoke("image", "size", Json { { "rid", *first } }), Result<Json>(Json { { "width", icon->width() }, { "height", icon->height() } }));
    // The RGBA bytes are compared as a list of integers in the same order as the icon's own
    // buffer.
    EXPECT_EQ(invoke("image", "rgba", Json { { "rid", *first } }), Result<Json>(Json(std::vector<int>(icon->rgba().begin(), icon->rgba().end()))));

    // Closing one handle leaves the other, and the program's own icon, as they were.
    ASSERT_TRUE(invoke("resources", "close", Json { { "rid", *first } }));
    // Closing one handle invalidates only that id. The other handle still answers and the
    // context's icon is unchanged.
    EXPECT_EQ(invoke("image", "size", Json { { "rid", *first } }), Result<Json>(failure("The resource id " + to_json_text(*first) + " is invalid.")));
    EXPECT_EQ(invoke("image", "size", Json { { "rid", *second } }), Result<Json>(Json { { "width", icon->width() }, { "height", icon->height() } }));
    EXPECT_EQ(m_harness.application().context().default_icon, icon);
}

TEST(AppCommandsWithoutAnIcon, DefaultWindowIconIsNull)
{
    ApplicationHarness::Options options;
    // With no default icon in the context, `default_window_icon` answers null instead of a handle.
    options.adjust_context = [](ApplicationContext& context) { context.default_icon = nullptr; };
    ApplicationHarness harness(options);
    harness.start_and_set_up();
    EXPECT_EQ(call_directly(harness, "app", "default_window_icon", "{}"), Result<Json>(nullptr));
}
