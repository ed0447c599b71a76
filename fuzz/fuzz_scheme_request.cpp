// Hands the application requests on its "ipc" scheme as the engine would: any method, any
// command path, any headers, any body. The input is text: the method on the first line,
// the URL path on the second, then "Name: value" header lines up to an empty line, then the
// body. "$KEY" stands for the invoke key and "$ORIGIN" for the page's origin.
//
// Whatever the request, it is answered (or, with a wrong key, dropped) in time; an answer
// has one of the transport's statuses, a JSON answer is JSON, and a request that does not
// carry the key never gets it back.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzedApplication.h"
#include "bridge/BridgeCall.h"

using namespace kesto;
using namespace kesto::fuzz;

namespace {

struct RequestText {
    std::string method;
    std::string path;
    webview::HeaderList headers;
    std::string body;
};

RequestText read_request(std::string_view text)
{
    RequestText request;
    auto const next_line = [&text]() {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return line;
    };
    request.method = next_line();
    request.path = next_line();
    while (!text.empty()) {
        auto const line = next_line();
        if (line.empty())
            break;
        auto const colon = line.find(':');
        auto name = line.substr(0, colon);
        auto value = colon == std::string_view::npos ? std::string_view {} : line.substr(colon + 1);
        if (value.starts_with(' '))
            value.remove_prefix(1);
        request.headers.emplace_back(std::string(name), std::string(value));
    }
    request.body = text;
    return request;
}

bool holds(std::string_view text, std::string_view secret)
{
    return text.find(secret) != std::string_view::npos;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static FuzzedApplication application(Grants::AsConfigured);
    auto const input = application.next(data, size);
    auto& harness = input.harness;
    auto const& label = FuzzedApplication::WEBVIEW;
    auto const& key = input.key;
    std::string const origin = harness.page_origin(label);

    auto text = read_request(input.text);
    webview::ResourceRequest request;
    request.method = text.method;
    request.url = harness.ipc_url(label, text.path);
    for (auto& [name, value] : text.headers)
        request.headers.emplace_back(name, replace_all(input.with_key(value), "$ORIGIN", origin));
    request.body.assign(text.body.begin(), text.body.end());
    bool const carries_key = input.carries_key();
    auto const key_header = bridge::find_header(request.headers, "Kesto-Invoke-Key");
    bool const right_key = key_header && *key_header == key;

    auto const result = harness.send_request(label, std::move(request));
    // A call that ended the application (its last window closed) has no page left to answer.
    bool const page_lives = !harness.loop_ended() && harness.shell().webview(label) != nullptr;

    require(result.answered || result.dropped || !page_lives, "a request was neither answered nor dropped in time", input.text);
    if (!result.answered) {
        require(!right_key || !page_lives, "a request with the right key was dropped", input.text);
        return 0;
    }
    require(result.status == 200 || result.status == 405 || result.status == 500, "an answer has an unknown status", input.text);
    if (result.status == 200 && text.method != "OPTIONS")
        require(result.ok() || result.is_error(), "a call's answer says neither ok nor error", input.text);
    if (auto type = result.header("Content-Type"); type == "application/json")
        require(!result.json.is_discarded(), "a JSON answer is not JSON", result.text());
    if (!carries_key) {
        require(!holds(result.text(), key), "an answer holds the invoke key", input.text);
        for (auto const& [name, value] : result.headers)
            require(!holds(value, key), "an answer header holds the invoke key", input.text);
    }
    return 0;
}
