#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "config/WindowSettings.h"
#include "shell/Records.h"
#include "shell/desktop/Desktop.h"
#include "shell/webview/Engine.h"

namespace kesto::shell {

// The engine environments of the web views, one for each web data folder: where a
// window's folder is, what its browser is started with (language, arguments, proxy,
// automation), and the browsers started ahead of their windows. Main thread.
class DataContexts {
public:
    struct Dependencies {
        desktop::Desktop& desktop;
        webview::Engine& engine;
        std::string identifier;
        // The first environment made accepts automation clients.
        bool automation_requested { false };
    };

    explicit DataContexts(Dependencies dependencies);

    // The web view's data folder as a Windows path and as the host's path; none for
    // either when the engine's own default applies.
    struct Folders {
        std::optional<std::string> windows;
        std::optional<std::string> host;
    };
    Result<Folders> folders(config::WindowSettings const& settings) const;

    // The environment for the folder: one started ahead (or its failure), one already in
    // use, or a new one.
    Result<std::shared_ptr<DataContext>> ensure(config::WindowSettings const& settings, std::optional<std::string> const& host_folder);

    // Starts the environments these windows will use, so that the loop goes on while their
    // browsers start. on_started runs on the main thread once every one has answered; a
    // failure is kept for ensure, which gives it then.
    void start_ahead(std::vector<config::WindowSettings> const& windows, std::move_only_function<void()> on_started);

    // Lets go of the environments started ahead that no window took.
    void drop_started();

private:
    Result<webview::EnvironmentOptions> environment_options(config::WindowSettings const& settings, std::optional<std::string> const& host_folder);
    std::shared_ptr<DataContext> add(std::string const& key, std::optional<std::string> const& host_folder, webview::EnvironmentOptions options, std::shared_ptr<webview::Environment> environment);

    desktop::Desktop& m_desktop;
    webview::Engine& m_engine;
    std::string m_identifier;
    bool m_automation_requested { false };
    bool m_first_made { false };
    std::map<std::string, std::weak_ptr<DataContext>> m_contexts;
    // Started ahead of their windows, by key: held until a window takes them; a failed
    // start waits there as its error.
    std::map<std::string, Result<std::shared_ptr<DataContext>>> m_started;
};

}
