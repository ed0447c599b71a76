// Feeds JSON that is deep and wide to the readers of what pages send: the JSON reader, the
// message-channel reader and every argument reader, with the depth limit in force. The
// input is either JSON text as it is (first byte 'T') or a shape to build: each byte opens
// or closes containers, adds values, or repeats an opening or a value many times, so that
// short inputs reach any depth and width.
//
// Whatever the text: reading never grows the stack with the nesting; text deeper than the
// limit is refused with the depth error and text within it is read; what is read writes
// back to a text that reads to the same value; the message reader takes a payload one level
// less deep; and every argument reader answers a value or the shared argument error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "bridge/Arguments.h"
#include "bridge/Channel.h"
#include "bridge/JsonText.h"
#include "bridge/ListenerTarget.h"
#include "bridge/RequestParser.h"
#include "commands/image/ImageArgument.h"
#include "commands/menu/MenuArguments.h"
#include "commands/units/Units.h"

using namespace kesto;
using namespace kesto::fuzz;

namespace {

// JSON text built from a shape, with the depth it reaches.
struct Built {
    std::string text;
    size_t depth { 0 };
};

Built build(std::string_view shape)
{
    Built built;
    // Per open container: true for an object, and whether it holds a member yet.
    std::vector<std::pair<bool, bool>> open;
    auto const before_value = [&] {
        if (open.empty())
            return;
        auto& [is_object, has_member] = open.back();
        if (has_member)
            built.text += ',';
        has_member = true;
        if (is_object)
            built.text += "\"k" + std::to_string(open.size()) + "\":";
    };
    auto const open_container = [&](bool is_object) {
        before_value();
        built.text += is_object ? '{' : '[';
        open.emplace_back(is_object, false);
        built.depth = std::max(built.depth, open.size());
    };
    auto const close_container = [&] {
        built.text += open.back().first ? '}' : ']';
        open.pop_back();
    };
    auto const scalar = [&](uint8_t byte) {
        before_value();
        switch (byte % 4) {
        case 0: built.text += std::to_string(byte * 7919); break;
        case 1: built.text += "\"__CHANNEL__:" + std::to_string(byte) + "\""; break;
        case 2: built.text += byte & 8 ? "true" : "null"; break;
        default: built.text += "-1.5e" + std::to_string(byte % 40); break;
        }
    };
    for (uint8_t const byte : shape) {
        size_t const count = 1 + (byte >> 3);
        switch (byte & 7) {
        case 0: open_container(false); break;
        case 1: open_container(true); break;
        case 2:
            if (!open.empty())
                close_container();
            break;
        case 3: scalar(byte >> 3); break;
        // Deep: many arrays at once.
        case 4:
            for (size_t n = 0; n < count * 32; ++n)
                open_container(false);
            break;
        // Wide: many values at once, in an array of their own at the top.
        case 5:
            if (open.empty())
                open_container(false);
            for (size_t n = 0; n < count * 64; ++n)
                scalar(static_cast<uint8_t>(n));
            break;
        case 6:
            for (size_t n = 0; n < count * 16; ++n)
                open_container(true);
            break;
        default:
            if (open.empty() && !built.text.empty())
                return built;
            scalar(byte);
            break;
        }
        if (open.empty() && !built.text.empty())
            return built;
    }
    if (built.text.empty())
        built.text = "null";
    while (!open.empty())
        close_container();
    return built;
}

template<typename T>
void read_as(bridge::Arguments const& args, std::string_view key)
{
    auto const value = args.required<T>(key);
    if (!value)
        require(value.error().message.starts_with("invalid args `"), "an argument reader failed without the argument error", value.error().message);
}

// Every argument reader over every member of the body.
void read_every_argument(bridge::CallBody const& body)
{
    auto const& value = std::get<bridge::JsonBody>(body).value;
    if (!value.is_object())
        return;
    bridge::Arguments const args("command", body);
    for (auto const& [key, member] : value.items()) {
        read_as<std::string>(args, key);
        read_as<bool>(args, key);
        read_as<double>(args, key);
        read_as<uint32_t>(args, key);
        read_as<int32_t>(args, key);
        read_as<uint64_t>(args, key);
        read_as<Json>(args, key);
        read_as<bridge::ChannelId>(args, key);
        read_as<bridge::ListenerTarget>(args, key);
        read_as<commands::TaggedPoint>(args, key);
        read_as<commands::TaggedExtent>(args, key);
        read_as<commands::image::ImageArgument>(args, key);
        read_as<commands::image::ByteArray>(args, key);
        read_as<commands::menu::KindArgument>(args, key);
        read_as<commands::menu::ItemHandle>(args, key);
        read_as<commands::menu::IconArgument>(args, key);
        read_as<commands::menu::PredefinedArgument>(args, key);
        read_as<commands::menu::ItemPayload>(args, key);
        read_as<commands::menu::ItemsArgument>(args, key);
        read_as<commands::menu::CreationOptions>(args, key);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    bool const as_text = input.starts_with('T');
    Built const built = as_text ? Built { std::string(input.substr(1)), 0 } : build(input);
    std::string const& text = built.text;

    auto const value = bridge::read_json_text(text);
    if (!as_text) {
        if (built.depth > bridge::MAX_JSON_DEPTH) {
            require(!value && value.error().message.starts_with("nesting deeper than "), "text deeper than the limit was not refused for its depth", text.substr(0, 200));
            return 0;
        }
        require(value.has_value(), "text within the limit was refused", value ? text : value.error().message);
    }
    if (!value)
        return 0;

    // What is read writes back to the same value, and copies.
    std::string const written = to_json_text(*value);
    auto const again = bridge::read_json_text(written);
    require(again.has_value() && *again == *value, "a value read does not write back to itself", written.substr(0, 200));
    Json const copy = *value;
    require(copy == *value, "a copy differs", written.substr(0, 200));

    // The same text as a message's payload: one level deeper.
    std::string const message = R"({"cmd":"plugin:test|echo","callback":1,"error":2,"__KESTO_INVOKE_KEY__":"k","payload":)" + text + "}";
    auto const parsed = bridge::parse_channel_message(message, "https://app.talvo.com/");
    if (parsed) {
        require(std::get<bridge::JsonBody>(parsed->call.body).value == *value, "the message's payload differs from the text read alone", text.substr(0, 200));
        read_every_argument(parsed->call.body);
    } else {
        require(parsed.error().message.starts_with("nesting deeper than "), "a message holding readable text was refused for another reason", parsed.error().message);
    }

    read_every_argument(bridge::JsonBody { *value, text });
    return 0;
}
