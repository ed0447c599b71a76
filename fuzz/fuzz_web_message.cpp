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
    auto const input = application.next(data, size);
    auto& harness = input.harness;

    auto* page = harness.page(FuzzedApplication::WEBVIEW);
    size_t const scripts_before = page->executed_scripts().size();
    page->post_message(input.with_key(std::string(input.text)));
    // Answers are evaluated on later turns of the loop; commands that ask a worker answer
    // after it hops back.
    settle(harness);

    page = harness.page(FuzzedApplication::WEBVIEW);
    if (!page || input.carries_key())
        return 0;
    auto const& scripts = page->executed_scripts();
    for (size_t index = scripts_before; index < scripts.size(); ++index)
        require(scripts[index].find(input.key) == std::string::npos, "a script evaluated for a message holds the invoke key", scripts[index]);
    return 0;
}
