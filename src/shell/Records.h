#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/WindowSettings.h"
#include "shell/desktop/Desktop.h"
#include "shell/webview/Engine.h"

namespace kesto::shell {

// One engine environment per web data folder, shared by every web view using it.
struct DataContext {
    std::string key;
    std::optional<std::string> host_folder;
    std::shared_ptr<webview::Environment> environment;
    // What the environment was made with: a web view that outlives its browser asks for
    // a new one with the same options.
    webview::EnvironmentOptions options;
    std::set<std::string> webview_labels;
    std::set<std::string> registered_schemes;
    bool open_to_automation { false };
};

// The window's own record of its state: the state queries answer from it, not from the
// window system. Window creation fills it from the settings; setters and notifications
// keep it current.
struct WindowState {
    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    bool decorated { true };
    bool fullscreen { false };
    // Kept while the window is minimized: restoring it brings it back maximized.
    bool maximized { false };
    bool always_on_top { false };
    bool focused { false };
    desktop::Theme theme { desktop::Theme::Light };
    double scale_factor { 1.0 };
};

struct WindowRecord {
    std::string label;
    desktop::WindowHandle handle { desktop::NO_WINDOW };
    desktop::WindowHandle border_window { desktop::NO_WINDOW };
    std::vector<std::string> webview_labels;
    WindowState state;
    // The theme the settings ask for; none follows the system.
    std::optional<desktop::Theme> requested_theme;
};

// A web view and the window that holds it, as other threads may read them.
struct WebviewReference {
    std::string window_label;
    std::string label;
    friend bool operator==(WebviewReference const&, WebviewReference const&) = default;
};

struct WebviewRecord {
    std::string label;
    std::string window_label;
    desktop::WindowHandle host_window { desktop::NO_WINDOW };
    std::unique_ptr<webview::Controller> controller;
    std::unique_ptr<webview::ControllerEvents> events;
    std::shared_ptr<DataContext> data_context;
    std::optional<std::string> data_folder;
    std::vector<std::string> scripts;
    std::vector<std::string> schemes;
    std::string start_url;
    // The address the top-level document shows, as far as the engine has reported it.
    std::string current_url;
    // What the web view was made from: a recreated web view gets the same.
    config::WindowSettings settings;
    // When its engine last failed (its browser died), while that matters.
    std::optional<std::chrono::steady_clock::time_point> last_failure;
    bool use_https_scheme { false };
    bool drag_drop_enabled { true };
};

}
