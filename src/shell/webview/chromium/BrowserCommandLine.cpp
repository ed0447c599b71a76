#include "shell/webview/chromium/BrowserCommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kesto::webview::chromium {

// Nothing here may reach out to the network on its own: no first-run pages, no updates,
// no sync, no pings. GPU and QUIC are off as a headless browser has no use for them.
static constexpr std::array s_fixed_arguments = {
    "--remote-debugging-pipe=cbor",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-default-apps",
    "--disable-extensions",
    "--disable-domain-reliability",
    "--disable-client-side-phishing-detection",
    "--disable-breakpad",
    "--no-pings",
    "--metrics-recording-only",
    "--password-store=basic",
    "--disable-gpu",
    "--disable-quic",
    // A failed page stays failed until the shell or the page navigates again, instead of
    // being retried on a timer.
    "--disable-auto-reload",
    // Pop-ups are closed as soon as they appear; letting them open keeps the handling the
    // same whether or not the page had a user gesture.
    "--disable-popup-blocking",
    // A swipe does not go back or forward: a web view has no swipe navigation.
    "--overscroll-history-navigation=0",
};

static constexpr std::array s_disabled_features = {
    // Calls out on its own timer whatever the flags above say.
    "NetworkTimeServiceQuerying",
    // A sandboxed frame in a process of its own may run its first script before the frame
    // can be held for the bootstrap (a srcdoc frame commits without a request to hold);
    // in its parent's process it gets the scripts with its parent's frames. The sandbox
    // itself still holds.
    "IsolateSandboxedIframes",
};

static constexpr std::string_view DISABLE_FEATURES = "--disable-features=";

// The pieces between any of the separators, empty ones dropped.
static std::vector<std::string_view> split_at(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> pieces;
    size_t position = 0;
    while (position < text.size()) {
        size_t const start = text.find_first_not_of(separators, position);
        if (start == std::string_view::npos)
            break;
        size_t const end = std::min(text.find_first_of(separators, start), text.size());
        pieces.push_back(text.substr(start, end - start));
        position = end;
    }
    return pieces;
}

std::vector<std::string> browser_arguments(LaunchSettings const& settings)
{
    std::vector<std::string> arguments(s_fixed_arguments.begin(), s_fixed_arguments.end());
    if (settings.first_app_window_url) {
        arguments.push_back("--app=" + *settings.first_app_window_url);
        // Its windows are hosted in the presenter's by their X ids: in a Wayland session,
        // where the browser would open Wayland windows of its own, it goes through
        // XWayland as the presenter does.
        arguments.push_back("--ozone-platform=x11");
    } else {
        arguments.push_back("--headless");
        arguments.push_back("--no-startup-window");
    }
    arguments.push_back("--user-data-dir=" + settings.user_data_folder.string());
    if (!settings.language.empty())
        arguments.push_back("--lang=" + settings.language);
    if (settings.sandbox == Sandbox::Off) {
        arguments.push_back("--no-sandbox");
        // The browser shows a warning bar about the flag above in every window it draws;
        // this flag, meant for test harnesses, keeps it away.
        if (settings.first_app_window_url)
            arguments.push_back("--test-type");
    }
    if (settings.shared_memory == SharedMemory::TemporaryFolder)
        arguments.push_back("--disable-dev-shm-usage");
    // Port 0: the browser picks a free loopback port and writes it to DevToolsActivePort
    // in the profile folder, where clients find it.
    if (settings.open_to_automation)
        arguments.push_back("--remote-debugging-port=0");

    std::vector<std::string> extra;
    for (auto const* text : { &settings.option_arguments, &settings.variable_arguments }) {
        auto pieces = split_arguments(*text);
        extra.insert(extra.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    }
    // The browser keeps only the last value of a repeated switch, so the features the extra
    // arguments disable join ours in one switch instead of replacing them.
    std::vector<std::string> features(s_disabled_features.begin(), s_disabled_features.end());
    std::erase_if(extra, [&](std::string const& argument) {
        if (!argument.starts_with(DISABLE_FEATURES))
            return false;
        for (auto const feature : split_at(std::string_view(argument).substr(DISABLE_FEATURES.size()), ",")) {
            if (std::ranges::find(features, feature) == features.end())
                features.emplace_back(feature);
        }
        return true;
    });
    std::string disable_features(DISABLE_FEATURES);
    for (auto const& feature : features) {
        if (&feature != &features.front())
            disable_features.push_back(',');
        disable_features += feature;
    }
    arguments.push_back(std::move(disable_features));

    arguments.insert(arguments.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
    return arguments;
}

std::vector<std::string> app_window_arguments(LaunchSettings const& settings, std::string const& url)
{
    // The new process finds the running browser through the profile folder, hands it the
    // address and ends; the sandbox flag keeps it from refusing to start as root.
    std::vector<std::string> arguments { "--user-data-dir=" + settings.user_data_folder.string(), "--app=" + url };
    if (settings.sandbox == Sandbox::Off)
        arguments.push_back("--no-sandbox");
    return arguments;
}

// The rules of Windows programs for their command line after the program name: blanks
// separate, quotes group, backslashes are literal unless they precede a quote.
std::vector<std::string> split_arguments(std::string_view text)
{
    auto const is_blank = [](char c) { return c == ' ' || c == '\t'; };
    std::vector<std::string> arguments;
    size_t position = 0;
    for (;;) {
        while (position < text.size() && is_blank(text[position]))
            ++position;
        if (position == text.size())
            return arguments;
        std::string argument;
        bool quoted = false;
        while (position < text.size()) {
            char const c = text[position];
            if (c == '\\') {
                size_t const run = std::min(text.find_first_not_of('\\', position), text.size()) - position;
                position += run;
                if (position == text.size() || text[position] != '"') {
                    argument.append(run, '\\');
                    continue;
                }
                // Before a quote, each pair stands for one backslash, and an odd one out
                // makes the quote literal.
                argument.append(run / 2, '\\');
                if (run % 2 == 1) {
                    argument.push_back('"');
                    ++position;
                }
                continue;
            }
            if (c == '"') {
                // Within quotes, a doubled quote is a literal one.
                if (quoted && position + 1 < text.size() && text[position + 1] == '"') {
                    argument.push_back('"');
                    position += 2;
                    continue;
                }
                quoted = !quoted;
                ++position;
                continue;
            }
            if (!quoted && is_blank(c))
                break;
            argument.push_back(c);
            ++position;
        }
        // An unbalanced quote runs to the end: what was read is the last argument.
        arguments.push_back(std::move(argument));
    }
}

std::optional<std::string> parse_version_output(std::string_view output)
{
    auto const is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    for (auto const token : split_at(output, " \t\r\n")) {
        bool const dotted = is_digit(token.front()) && is_digit(token.back()) && token.find('.') != std::string_view::npos
            && std::ranges::all_of(token, [&](char c) { return is_digit(c) || c == '.'; })
            && token.find("..") == std::string_view::npos;
        if (dotted)
            return std::string(token);
    }
    return std::nullopt;
}

}
