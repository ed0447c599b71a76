// Reads arbitrary bytes as one message of the browser's binary protocol. Whatever the
// bytes, reading ends with a message or with none; a message read is written in a form that
// reads back, and from then on writing and reading change nothing. An event's method read
// from its first member alone is the method the whole message names. Before the run, a
// reply of a million members is read whole, as the reader must manage it in seconds.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "shell/webview/chromium/ProtocolMessage.h"

using namespace kesto;
using namespace kesto::fuzz;
using namespace kesto::webview::chromium;

namespace {

std::string envelope(std::string const& item)
{
    auto const size = item.size();
    return std::string { '\xD8', '\x18', '\x5A', char(size >> 24), char(size >> 16), char(size >> 8), char(size) } + item;
}

std::string text(std::string_view contents)
{
    return char(0x60 | contents.size()) + std::string(contents);
}

void read_a_million_members()
{
    constexpr size_t MEMBERS = 1'000'000;
    std::string members;
    for (size_t i = 0; i < MEMBERS; ++i)
        members += text("m" + std::to_string(i)) + '\x01';
    auto const reply = envelope("\xBF" + text("id") + '\x01' + text("result") + envelope("\xBF" + members + '\xFF') + '\xFF');
    auto const message = read_protocol_message(reply);
    require(message.is_object() && message["result"].size() == MEMBERS, "a reply of a million members was not read whole");
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    read_a_million_members();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const message = read_protocol_message(input);
    if (auto const method = leading_event_method(input); method && message.is_object()) {
        auto const named = message.find("method");
        require(named != message.end() && named->is_string() && named->get_ref<std::string const&>() == *method, "the leading method is not the message's", *method);
    }
    if (!message.is_object())
        return 0;

    auto const written = write_protocol_message(message);
    require(protocol_message_size(written) == written.size(), "a written message does not frame itself", written);
    auto const again = read_protocol_message(written);
    require(again.is_object(), "a written message does not read back", written);
    require(read_protocol_message(write_protocol_message(again)) == again, "writing and reading changed a message twice", written);
    return 0;
}
