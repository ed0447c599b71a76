// kesto_bridge_scripts: prints what the bridge installs in and evaluates in a page.
//
//   bootstrap <invoke key> <window label> <webview label> <http|https> <freeze|no-freeze>
//       a JSON object: nativeMessageBridge, initializationScripts, coreBundleParts
//   answer <callback id>                            JSON text on standard input
//   channel <callback id> <index|none> <json|bytes> <data id>
//       body on standard input; a body that must be stored gets the given data id
//   channel-end <callback id> <index>
//   console-error <message>
//   register <event> <event id> <target JSON> <handler id>
//   deliver <event> <payload JSON> <event id>...

#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "bridge/BootstrapScripts.h"
#include "bridge/EvaluatedScripts.h"

using namespace kesto;
using namespace kesto::bridge;

namespace {

uint32_t to_u32(std::string_view text)
{
    uint32_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        std::cerr << "not an unsigned 32-bit number: " << text << '\n';
        std::exit(2);
    }
    return value;
}

std::string read_standard_input()
{
    return { std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>() };
}

int usage()
{
    std::cerr << "usage: kesto_bridge_scripts bootstrap|answer|channel|channel-end|console-error|register|deliver ...\n";
    return 2;
}

std::string bootstrap(std::span<char const* const> arguments)
{
    WebviewScriptOptions const options {
        .window_label = arguments[1],
        .webview_label = arguments[2],
        .use_https_scheme = std::string_view(arguments[3]) == "https",
        .freeze_prototype = std::string_view(arguments[4]) == "freeze",
    };
    auto const parts = render_core_bundle_parts(options);
    Json output;
    output["nativeMessageBridge"] = std::string(native_message_bridge_script());
    output["initializationScripts"] = initialization_scripts(render_transport_script(arguments[0]), options);
    output["coreBundleParts"] = {
        { "freezePrototype", parts.freeze_prototype },
        { "pattern", parts.pattern },
        { "ipc", parts.ipc },
        { "core", parts.core },
        { "event", parts.event },
    };
    return to_json_text(output);
}

}

int main(int argc, char** argv)
{
    std::vector<char const*> const all(argv, argv + argc);
    if (all.size() < 2) {
        return usage();
    }
    std::string_view const command = all[1];
    std::span<char const* const> const arguments = std::span(all).subspan(2);

    std::string output;
    if (command == "bootstrap" && arguments.size() == 5) {
        output = bootstrap(arguments);
    } else if (command == "answer" && arguments.size() == 1) {
        output = answer_script(to_u32(arguments[0]), read_standard_input());
    } else if (command == "channel" && arguments.size() == 4) {
        ChannelDestination destination { .callback_id = to_u32(arguments[0]) };
        if (std::string_view(arguments[1]) != "none") {
            destination.index = to_u32(arguments[1]);
        }
        auto input = read_standard_input();
        ChannelBody body = std::move(input);
        if (std::string_view(arguments[2]) == "bytes") {
            auto const& text = std::get<std::string>(body);
            body = std::vector<uint8_t>(text.begin(), text.end());
        }
        uint32_t const data_id = to_u32(arguments[3]);
        output = channel_script(destination, std::move(body), [&](ChannelBody) { return data_id; });
    } else if (command == "channel-end" && arguments.size() == 2) {
        output = channel_end_script(to_u32(arguments[0]), to_u32(arguments[1]));
    } else if (command == "console-error" && arguments.size() == 1) {
        output = console_error_script(arguments[0]);
    } else if (command == "register" && arguments.size() == 4) {
        output = register_listener_script(arguments[0], to_u32(arguments[1]), arguments[2], to_u32(arguments[3]));
    } else if (command == "deliver" && arguments.size() >= 2) {
        std::vector<uint32_t> ids;
        for (auto const* id : arguments.subspan(2)) {
            ids.push_back(to_u32(id));
        }
        output = deliver_event_script(arguments[0], arguments[1], ids);
    } else {
        return usage();
    }
    std::fwrite(output.data(), 1, output.size(), stdout);
    return 0;
}
