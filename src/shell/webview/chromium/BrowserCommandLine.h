#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::webview::chromium {

enum class Sandbox {
    Keep,
    // The browser refuses to start as root with its sandbox on.
    Off,
};

enum class SharedMemory {
    DevShm,
    // /dev/shm is too small for the renderers (containers): use the temporary folder.
    TemporaryFolder,
};

struct LaunchSettings {
    std::filesystem::path user_data_folder;
    std::string language;
    // The environment options' text, then the variable's text: command-line fragments.
    std::string option_arguments;
    std::string variable_arguments;
    bool open_to_automation { false };
    Sandbox sandbox { Sandbox::Keep };
    SharedMemory shared_memory { SharedMemory::DevShm };
    // None: headless. Else the browser draws on the display, and its first window is an
    // application window (no tab strip, no address bar) showing this address.
    std::optional<std::string> first_app_window_url;
};

// The arguments that hand another application window to the browser already running on
// the profile folder.
std::vector<std::string> app_window_arguments(LaunchSettings const& settings, std::string const& url);

// The browser's arguments (without the program name): the protocol pipe, headless or the
// first application window, the
// profile and language, the flags that keep a closed network quiet, one --disable-features
// with ours and those of the extra arguments, then the other extra arguments so that they
// can override ours.
std::vector<std::string> browser_arguments(LaunchSettings const& settings);

// Splits a command-line fragment as a Windows program splits its command line: at spaces
// and tabs outside quotes; `"a b"` is one argument, `\"` a literal quote, and an empty
// quoted argument (`""`) stays.
std::vector<std::string> split_arguments(std::string_view text);

// "Chromium 156.0.8078.149 built on ..." → "156.0.8078.149"; none without a dotted number.
std::optional<std::string> parse_version_output(std::string_view output);

}
