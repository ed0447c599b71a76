/*
 * Finds a Chromium browser, reads the WebView2-style environment variables, and turns environment
 * options into a ChromiumEnvironment. At most one live environment is kept per folder key, the
 * empty key standing for no folder, in a map of weak pointers, so that repeated requests reuse a
 * running browser. obtain_environment serves both the blocking start and the one reported through
 * a callback. A browser that has ended hands its profile lock to its successor, which first waits
 * for any earlier shutdown on that folder. Controllers go either on a headless page or, with a
 * display, on an application window the host expects, shows and whose page target is awaited.
 */
#include "shell/webview/chromium/ChromiumEngine.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <sys/statvfs.h>
#include <unistd.h>

#include "shell/webview/chromium/AppWindows.h"
#include "shell/webview/chromium/BrowserCommandLine.h"
#include "shell/webview/chromium/BrowserProcess.h"
#include "shell/webview/chromium/ChromiumController.h"
#include "shell/webview/chromium/ChromiumEnvironment.h"

namespace kesto::webview::chromium {

// The folder variable outranks the folder in the options. The arguments variable is passed as
// variable_arguments, beside the options' own arguments.
static constexpr char const* FOLDER_VARIABLE = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
static constexpr char const* ARGUMENTS_VARIABLE = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
// Like the other two, the variables below keep the meaning the WebView2 loader gives them:
// the profile folder of every environment, and the page background before the shell
// sets its own.
static constexpr char const* USER_DATA_FOLDER_VARIABLE = "WEBVIEW2_USER_DATA_FOLDER";
static constexpr char const* BACKGROUND_COLOR_VARIABLE = "WEBVIEW2_DEFAULT_BACKGROUND_COLOR";

// The browser binary itself comes before launcher scripts, which would add flags and
// settings of their own.
static constexpr std::array s_install_paths = {
    "/usr/lib/chromium/chromium",
    "/usr/lib/chromium-browser/chromium-browser",
    "/usr/bin/chromium",
    "/usr/bin/chromium-browser",
};

// Tried in this order inside a named folder; the install paths are never consulted once a folder
// is named.
static constexpr std::array s_executable_names = { "chromium", "chrome", "chromium-browser" };

// Below this, /dev/shm cannot hold the renderers' shared memory.
static constexpr unsigned long long MINIMUM_SHARED_MEMORY = 1ULL << 30;

namespace {

// The error_code overload keeps a missing or unreadable path from throwing, so it simply counts as
// not found.
bool is_executable_file(std::filesystem::path const& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// Unset and empty count alike, so "WEBVIEW2_USER_DATA_FOLDER=" falls back to the options' folder.
std::optional<std::string> variable(char const* name)
{
    char const* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

// The page background the environment variable names, until the window sets its own.
void apply_default_background_color(Controller& controller)
{
    if (auto const text = variable(BACKGROUND_COLOR_VARIABLE)) {
        if (auto const color = parse_default_background_color(*text))
            controller.set_default_background_color(*color);
    }
}

SharedMemory shared_memory_to_use()
{
    // f_bavail counts the blocks open to unprivileged processes. A failed query, or for example a
    // 64 MiB /dev/shm in a container, gives TemporaryFolder.
    struct statvfs status {};
    if (statvfs("/dev/shm", &status) != 0)
        return SharedMemory::TemporaryFolder;
    unsigned long long const available = static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
    return available < MINIMUM_SHARED_MEMORY ? SharedMemory::TemporaryFolder : SharedMemory::DevShm;
}

Result<std::filesystem::path> make_private_folder()
{
    // mkdtemp fills in the six X's in place and creates the folder. An empty TMPDIR counts as
    // unset.
    std::string base = variable("TMPDIR").value_or("/tmp");
    std::string pattern = base + "/kesto-webview-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return failure("cannot create a web view data folder in " + base);
    return std::filesystem::path(pattern);
}

}

std::optional<Color> parse_default_background_color(std::string_view text)
{
    // Example: "0xFF336699" loses its prefix and gives red 0x33, green 0x66, blue 0x99, alpha
    // 0xFF. "80336699" fails the alpha check, and "FFF" fails the size check.
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    uint32_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.size() != 8 || error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    auto const channel = [value](int shift) { return static_cast<uint8_t>((value >> shift) & 0xFF); };
    Color const color { .red = channel(16), .green = channel(8), .blue = channel(0), .alpha = channel(24) };
    if (color.alpha != 0 && color.alpha != 255)
        return std::nullopt;
    return color;
}

std::optional<std::filesystem::path> find_browser_executable(std::optional<std::filesystem::path> const& folder)
{
    auto const variable_folder = variable(FOLDER_VARIABLE);
    // The variable beats the argument even when both are set.
    std::optional<std::filesystem::path> const chosen = variable_folder ? std::optional<std::filesystem::path>(*variable_folder) : folder;
    if (chosen) {
        // A named folder is the only place looked at, as the variable promises.
        for (auto const* name : s_executable_names) {
            if (is_executable_file(*chosen / name))
                return *chosen / name;
        }
        return std::nullopt;
    }
    for (auto const* path : s_install_paths) {
        if (is_executable_file(path))
            return std::filesystem::path(path);
    }
    return std::nullopt;
}

static constexpr auto WINDOW_TIMEOUT = std::chrono::seconds(20);

ChromiumEngine::ChromiumEngine(MainThreadPoster poster, NativeWindowHost* display)
    : m_poster(std::move(poster))
    , m_display(display)
    , m_shutdowns(std::make_shared<BrowserShutdowns>())
{
}

ChromiumEngine::~ChromiumEngine() = default;

// Runs the found browser with --version for at most 10 seconds. No browser or no output gives
// none.
std::optional<std::string> ChromiumEngine::installed_runtime_version()
{
    auto const executable = find_browser_executable();
    if (!executable)
        return std::nullopt;
    auto const output = run_for_output(*executable, { "--version" }, std::chrono::seconds(10));
    if (!output)
        return std::nullopt;
    return parse_version_output(*output);
}

Result<std::shared_ptr<Environment>> ChromiumEngine::create_environment(EnvironmentOptions const& options)
{
    return obtain_environment(options, nullptr);
}

Result<std::shared_ptr<Environment>> ChromiumEngine::start_environment(EnvironmentOptions const& options, EnvironmentStarted on_started)
{
    return obtain_environment(options, std::move(on_started));
}

Result<std::shared_ptr<Environment>> ChromiumEngine::obtain_environment(EnvironmentOptions const& options, EnvironmentStarted on_started)
{
    // The variable's folder beats options.user_data_folder.
    auto const user_data_folder = variable(USER_DATA_FOLDER_VARIABLE).transform([](std::string folder) { return std::filesystem::path(std::move(folder)); })
                                      .or_else([&] { return options.user_data_folder; });
    // One spelling per folder, so that "a/b" and "a/./b/" share their browser.
    std::filesystem::path key;
    // Without any folder the key stays empty, so every folderless request meets the same map
    // entry.
    if (user_data_folder) {
        std::error_code error;
        auto const absolute = std::filesystem::absolute(*user_data_folder, error);
        if (!error)
            key = std::filesystem::weakly_canonical(absolute, error);
        if (error)
            return failure("cannot use the web view data folder " + user_data_folder->string() + ": " + error.message());
    }
    std::optional<ProfileLock> profile_lock;
    // A live, running environment is returned as it is, with on_started called at once with
    // success; the other options are not looked at.
    if (auto existing = m_environments.find(key); existing != m_environments.end()) {
        if (auto environment = existing->second.lock()) {
            if (environment->is_running()) {
                if (on_started)
                    on_started({});
                return std::shared_ptr<Environment>(environment);
            }
            // Its browser has ended, but the environment is still held: the new browser
            // takes its place on the folder. (Without a folder each browser gets a fresh one.)
            if (options.user_data_folder)
                profile_lock = environment->hand_over_profile();
        }
    }
    // Pruned after the lookup, so the map does not grow with environments that have gone.
    std::erase_if(m_environments, [](auto const& entry) { return entry.second.expired(); });

    // The options' folder is only a fallback; find_browser_executable lets the variable override
    // it.
    auto executable = find_browser_executable(options.browser_executable_folder);
    if (!executable)
        return failure("Could not find the webview runtime, make sure it is installed");

    ChromiumEnvironment::Setup setup;
    setup.executable = *executable;
    if (user_data_folder) {
        setup.launch.user_data_folder = key;
    } else {
        // A folderless environment gets a fresh private folder that is removed when it ends.
        auto folder = make_private_folder();
        if (!folder)
            return std::unexpected(folder.error());
        setup.launch.user_data_folder = *folder;
        setup.folder_ownership = ChromiumEnvironment::FolderOwnership::RemovedAtEnd;
    }
    setup.profile_lock = std::move(profile_lock);
    setup.shutdowns = m_shutdowns;
    // An earlier browser on the folder that is still ending would meet the new one.
    if (options.user_data_folder)
        m_shutdowns->wait_for(key);
    setup.launch.language = options.language;
    setup.launch.option_arguments = options.additional_browser_arguments;
    setup.launch.variable_arguments = variable(ARGUMENTS_VARIABLE).value_or("");
    setup.launch.open_to_automation = options.open_to_automation;
    // Running as root turns the browser's sandbox off.
    setup.launch.sandbox = geteuid() == 0 ? Sandbox::Off : Sandbox::Keep;
    setup.launch.shared_memory = shared_memory_to_use();
    // With a display, the first application window gets a fresh name, and the display is told to
    // expect it before the browser starts, so its arrival is not missed.
    if (m_display) {
        setup.first_window = new_app_window_name();
        m_display->expect_native_window(setup.first_window->title);
    }

    // launch blocks until the browser answers. launch_without_waiting returns at once and reports
    // through on_started later.
    auto environment = on_started ? ChromiumEnvironment::launch_without_waiting(std::move(setup), m_poster, std::move(on_started))
                                  : ChromiumEnvironment::launch(std::move(setup), m_poster);
    if (!environment)
        return std::unexpected(environment.error());
    // Only a weak reference is kept; the caller's shared pointer decides how long the environment
    // lives.
    m_environments[key] = *environment;
    return std::shared_ptr<Environment>(*environment);
}

Result<std::unique_ptr<Controller>> ChromiumEngine::create_controller(std::shared_ptr<Environment> const& environment, uint64_t host_window, ControllerEvents& events)
{
    // The cast fails for environments of any other engine.
    auto chromium = std::dynamic_pointer_cast<ChromiumEnvironment>(environment);
    if (!chromium)
        return failure("the environment does not belong to this engine");
    // Headless, the page made at start is used when there is one; take_first_page leaves none for
    // the next controller.
    if (!m_display || !chromium->draws_on_display()) {
        auto first_page = chromium->take_first_page();
        auto controller = ChromiumController::create(std::move(chromium), events, std::move(first_page));
        if (!controller)
            return std::unexpected(controller.error());
        // The variable's color applies until the window sets a color of its own.
        apply_default_background_color(**controller);
        return std::unique_ptr<Controller>(std::move(*controller));
    }

    // The first claim gets the window the browser opened with; later claims ask the browser for
    // another.
    auto window = chromium->claim_app_window(*m_display);
    if (!window)
        return failure("cannot create the web view: " + window.error().message);
    // The host shows the window as soon as the browser makes it, by X events; the page is
    // waited for meanwhile.
    m_display->show_native_window(host_window, window->title);
    // Waits up to 20 seconds for a page target at the window's URL.
    auto target = wait_for_page_target(chromium->connection(), window->url, WINDOW_TIMEOUT);
    if (!target)
        return failure("cannot create the web view: " + target.error().message);
    auto controller = ChromiumController::create(std::move(chromium), events, *target);
    if (!controller)
        return std::unexpected(controller.error());
    apply_default_background_color(**controller);
    return std::unique_ptr<Controller>(std::move(*controller));
}

}
