#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ApplicationHarness.h"

namespace kesto::fuzz {

enum class Grants {
    // The application's own capabilities: most commands are refused to the page.
    AsConfigured,
    // Every registered command granted to every window from local pages, so that each
    // reaches its argument decoding.
    EveryCommand,
};

// The whole application in-process, on the virtual desktop with the scripted engine, as
// the integration tests drive it. It is kept from one input to the next for speed, and
// built anew when an input left it unusable (the main web view or the loop gone) or after
// a fixed number of inputs, so that what piles up (listeners, resources, evaluated
// scripts) stays small.
class FuzzedApplication {
public:
    explicit FuzzedApplication(Grants);
    ~FuzzedApplication();

    // One input with the application ready for it, set up, with its main web view.
    struct Input {
        std::string_view text;
        test::ApplicationHarness& harness;
        // The invoke key, which "$KEY" in the input stands for.
        std::string const& key;

        // libFuzzer learns compared bytes, so an input may come to hold the key itself.
        bool carries_key() const;
        // The content with each "$KEY" replaced by the key.
        std::string with_key(std::string content) const;
    };
    Input next(uint8_t const* data, size_t size);

    // Every registered command as a page names it ("plugin:window|inner_size"), sorted.
    std::vector<std::string> const& command_keys() const { return m_command_keys; }

    static inline std::string const WEBVIEW { "main" };

private:
    // The application ready for the next input: built anew when it has to be.
    test::ApplicationHarness& ready();
    void rebuild();

    Grants m_grants;
    std::vector<std::string> m_command_keys;
    std::unique_ptr<test::ApplicationHarness> m_harness;
    size_t m_inputs_since_build { 0 };
};

// Turns the loop until no worker has a task left and what they queued for the main
// thread has run.
void settle(test::ApplicationHarness&);

// Replaces every occurrence of a token (e.g. "$KEY") in the text.
std::string replace_all(std::string text, std::string_view token, std::string_view value);

}
