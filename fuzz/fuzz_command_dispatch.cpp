// Calls the registered commands through the whole dispatch, as the main page would, with
// every command granted, so that each decodes arguments from arbitrary bodies. The input's
// first line names the command ("plugin:window|set_size"); a line that names none picks
// one of the registry by its bytes. The rest is the body: JSON text, or raw bytes when it
// starts with a NUL byte.
//
// Every call is answered in time (unless it took the page's web view with it), as ok or
// error, and a JSON answer is JSON.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzedApplication.h"
#include "bridge/JsonText.h"

using namespace kesto;
using namespace kesto::fuzz;

namespace {

std::string const& pick_command(std::vector<std::string> const& keys, std::string_view line)
{
    if (auto it = std::ranges::find(keys, line); it != keys.end())
        return *it;
    auto const sum = std::accumulate(line.begin(), line.end(), size_t { 0 }, [](size_t total, char c) { return total * 31 + static_cast<unsigned char>(c); });
    return keys[sum % keys.size()];
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static FuzzedApplication application(Grants::EveryCommand);
    auto const next = application.next(data, size);
    auto& harness = next.harness;
    auto const& label = FuzzedApplication::WEBVIEW;
    auto const input = next.text;

    auto const end_of_line = input.find('\n');
    auto const& command = pick_command(application.command_keys(), input.substr(0, end_of_line));
    auto body = end_of_line == std::string_view::npos ? std::string_view {} : input.substr(end_of_line + 1);
    test::InvokeOptions options;
    if (body.starts_with('\0'))
        body.remove_prefix(1);
    else
        options.content_type = "application/json";

    auto const result = harness.invoke_bytes(label, command, { body.begin(), body.end() }, options);
    // A call that ended the application (its last window closed) has no page left to answer.
    bool const page_lives = !harness.loop_ended() && harness.shell().webview(label) != nullptr;
    require(result.answered || !page_lives, "a call was not answered in time", input);
    if (result.answered) {
        // Only a body that is not JSON fails the request before dispatch.
        bool const readable = !options.content_type || body.empty() || bridge::read_json_text(body).has_value();
        require(result.status == (readable ? 200 : 500), "a granted call got the wrong status", result.text());
        if (!readable)
            return 0;
        require(result.ok() || result.is_error(), "an answer says neither ok nor error", input);
        if (result.header("Content-Type") == "application/json")
            require(!result.json.is_discarded(), "a JSON answer is not JSON", result.text());
    }
    settle(harness);
    return 0;
}
