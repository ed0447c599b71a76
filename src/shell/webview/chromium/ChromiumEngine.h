#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/webview/Engine.h"
#include "shell/webview/NativeWindowHost.h"

namespace kesto::webview::chromium {

class BrowserShutdowns;
class ChromiumEnvironment;

// The web-view engine on a Chromium browser driven over its protocol pipe. Controllers
// and environments come from here; their events reach the main thread through the poster.
// Headless unless given a display: then each page is an application window of the
// browser (no browser interface at all), hosted in its web view's host window.
class ChromiumEngine final : public Engine {
public:
    explicit ChromiumEngine(MainThreadPoster poster, NativeWindowHost* display = nullptr);
    ~ChromiumEngine() override;

    // ^Engine
    std::optional<std::string> installed_runtime_version() override;
    // One browser per profile folder: the same folder again gives the same environment
    // while it lives, whatever the other options say.
    Result<std::shared_ptr<Environment>> create_environment(EnvironmentOptions const& options) override;
    Result<std::shared_ptr<Environment>> start_environment(EnvironmentOptions const& options, EnvironmentStarted on_started) override;
    Result<std::unique_ptr<Controller>> create_controller(std::shared_ptr<Environment> const& environment, uint64_t host_window, ControllerEvents& events) override;

private:
    // Without on_started, waits for a new browser to answer.
    Result<std::shared_ptr<Environment>> obtain_environment(EnvironmentOptions const& options, EnvironmentStarted on_started);

    MainThreadPoster m_poster;
    NativeWindowHost* m_display { nullptr };
    std::map<std::filesystem::path, std::weak_ptr<ChromiumEnvironment>> m_environments;
    // Browsers that are ending; the last of the engine and its environments waits for them.
    std::shared_ptr<BrowserShutdowns> m_shutdowns;
};

// The page background a WEBVIEW2_DEFAULT_BACKGROUND_COLOR text names: eight hex digits
// AARRGGBB, "0x" before them allowed, with an alpha of 0 or FF (a page is opaque or fully
// transparent). None for any other text.
std::optional<Color> parse_default_background_color(std::string_view text);

// Where the browser is: the folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER when that
// is set, else the given folder, else the usual install paths. None when nothing is there.
std::optional<std::filesystem::path> find_browser_executable(std::optional<std::filesystem::path> const& folder = std::nullopt);

}
