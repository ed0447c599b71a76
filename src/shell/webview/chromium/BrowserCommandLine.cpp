#include "shell/webview/chromium/BrowserCommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kesto::webview::chromium {

// Nothing here may reach out to the network on its own: no first-run pages, no updates,
// no sync, no pings. GPU and QUIC are off as a headless browser has no use for them.
static constexpr std::array s_fixed_arguments = {
    "--remote-debugging-pipe",
    "--headless",
    "--no-startup-window",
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
};

std::vector<std::string> browser_arguments(LaunchSettings const& settings)
{
    std::vector<std::string> arguments(s_fixed_arguments.begin(), s_fixed_arguments.end());
    arguments.push_back("--user-data-dir=" + settings.user_data_folder.string());
    if (!settings.language.empty())
        arguments.push_back("--lang=" + settings.language);
    if (settings.sandbox == Sandbox::Off)
        arguments.push_back("--no-sandbox");
    if (settings.shared_memory == SharedMemory::TemporaryFolder)
        arguments.push_back("--disable-dev-shm-usage");
    // Port 0: the browser picks a free loopback port and writes it to DevToolsActivePort
    // in the profile folder, where clients find it.
    if (settings.open_to_automation)
        arguments.push_back("--remote-debugging-port=0");
    for (auto const* text : { &settings.option_arguments, &settings.variable_arguments }) {
        auto extra = split_arguments(*text);
        arguments.insert(arguments.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
    }
    return arguments;
}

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

std::vector<std::string> split_arguments(std::string_view text)
{
    auto const pieces = split_at(text, " ");
    return { pieces.begin(), pieces.end() };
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
