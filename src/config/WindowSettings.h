#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Json.h"
#include "base/Result.h"

namespace kesto::config {

// Where a window's web view starts. The text is kept as given; the shell resolves it
// against the application's base URL when it creates the web view.
struct WindowUrl {
    enum class Kind {
        // A path relative to the application's base URL ("index.html" is the base itself).
        App,
        // An http: or https: URL, used unchanged.
        External,
        // A URL of any other scheme, used unchanged.
        CustomProtocol,
    };

    // Classifies a payload's text: an absolute URL by its scheme, anything else a path.
    static WindowUrl from_text(std::string text);

    Kind kind { Kind::App };
    std::string text { "index.html" };

    friend bool operator==(WindowUrl const&, WindowUrl const&) = default;
};

struct LogicalPoint {
    double x { 0 };
    double y { 0 };
    friend bool operator==(LogicalPoint const&, LogicalPoint const&) = default;
};

struct Color {
    uint8_t red { 0 };
    uint8_t green { 0 };
    uint8_t blue { 0 };
    uint8_t alpha { 255 };
    friend bool operator==(Color const&, Color const&) = default;
};

// Keeps a window inside its monitor's work area, with an optional margin in physical pixels.
struct PreventOverflowMargin {
    uint32_t width { 0 };
    uint32_t height { 0 };
    friend bool operator==(PreventOverflowMargin const&, PreventOverflowMargin const&) = default;
};
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

enum class Theme {
    Light,
    Dark,
};

enum class TitleBarStyle {
    Visible,
    Transparent,
    Overlay,
};

enum class BackgroundThrottling {
    Disabled,
    Suspend,
    Throttle,
};

enum class ScrollBarStyle {
    Default,
    FluentOverlay,
};

enum class WindowEffectState {
    FollowsWindowActiveState,
    Active,
    Inactive,
};

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<WindowEffectState> state;
    std::optional<double> radius;
    std::optional<Color> color;
    friend bool operator==(WindowEffects const&, WindowEffects const&) = default;
};

// One window and its web view, as configured or as a window-creation payload gives it.
// The member defaults are those a payload gets for every key it leaves out; they are also
// this program's values for the window "main". Sizes and positions are logical pixels.
struct WindowSettings {
    std::string label { "main" };
    bool create { true };
    WindowUrl url;
    std::optional<std::string> user_agent;
    bool drag_drop_enabled { true };
    bool center { false };
    std::optional<double> x;
    std::optional<double> y;
    double width { 800 };
    double height { 600 };
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<PreventOverflow> prevent_overflow;
    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    std::string title { "Talvo Tour Management Platform" };
    bool fullscreen { false };
    bool focus { true };
    bool focusable { true };
    bool transparent { false };
    bool maximized { false };
    bool visible { true };
    bool decorations { true };
    bool always_on_bottom { false };
    bool always_on_top { false };
    bool visible_on_all_workspaces { false };
    bool content_protected { false };
    bool skip_taskbar { false };
    std::optional<std::string> window_classname;
    // None: follow the system's theme.
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style { TitleBarStyle::Visible };
    std::optional<LogicalPoint> traffic_light_position;
    bool hidden_title { false };
    bool accept_first_mouse { false };
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow { true };
    std::optional<WindowEffects> window_effects;
    bool incognito { false };
    // The label of the owner window.
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled { false };
    bool browser_extensions_enabled { false };
    bool use_https_scheme { false };
    std::optional<bool> devtools;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled { false };
    bool allow_link_preview { true };
    bool disable_input_accessory_view { false };
    // Relative to the per-user local application-data folder.
    std::optional<std::string> data_directory;
    std::optional<std::array<uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style { ScrollBarStyle::Default };
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled { true };

    friend bool operator==(WindowSettings const&, WindowSettings const&) = default;
};

// Reads a window-creation payload: a JSON object with the camel-case keys ("userAgent"),
// most of which may also be spelled hyphenated ("user-agent"). Missing keys, and null for
// optional ones, take the defaults above; unknown keys are ignored. A key given in two
// spellings, or a value of the wrong type, is refused with a message naming the key.
Result<WindowSettings> read_window_settings(Json const& payload);

}
