// Posts arbitrary text on the main web view's message channel, as a document of the page
// would; "$KEY" stands for the invoke key. Whatever the text, the application keeps
// running, and a message that does not carry the key never brings it into the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "FuzzedApplication.h"

using namespace kesto;
using namespace kesto::fuzz;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static FuzzedApplication application(Grants::AsConfigured);
    auto& harness = application.ready();
    std::string const label(FuzzedApplication::WEBVIEW);
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const& key = harness.application().invoke_key();

    auto* page = harness.page(label);
    size_t const scripts_before = page->executed_scripts().size();
    page->post_message(replace_all(std::string(input), "$KEY", key));
    // Answers are evaluated on later turns of the loop; commands that ask a worker answer
    // after it hops back.
    settle(harness);

    page = harness.page(label);
    // libFuzzer learns compared bytes, so an input may come to hold the key itself.
    if (!page || input.find("$KEY") != std::string_view::npos || input.find(key) != std::string_view::npos)
        return 0;
    auto const& scripts = page->executed_scripts();
    for (size_t index = scripts_before; index < scripts.size(); ++index)
        require(scripts[index].find(key) == std::string::npos, "a script evaluated for a message holds the invoke key", scripts[index]);
    return 0;
}
