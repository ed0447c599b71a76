/*
 * Keeps one in-process application across fuzz inputs: the constructor reads the command keys from
 * a throwaway harness, then rebuild makes the kept harness, and each next call passes through
 * ready, which rebuilds on an ended loop, a missing main web view or a spent input budget. settle
 * drains the workers and the loop; replace_all backs with_key.
 */
#include "FuzzedApplication.h"

#include <algorithm>

#include "FuzzCheck.h"
#include "config/permissions/ResolvedTables.h"

namespace kesto::fuzz {

namespace {

// Enough to reach rare states, few enough that a kept application stays small.
constexpr size_t INPUTS_PER_BUILD = 2000;

// A separate harness with default options serves only to read the registry.
std::vector<std::string> registered_command_keys()
{
    test::ApplicationHarness harness;
    harness.start_and_set_up();
    std::vector<std::string> keys;
    auto const& registry = harness.application().command_sets();
    for (auto const& plugin : registry.plugin_names()) {
        for (auto const& command : registry.find(plugin)->command_names())
            keys.push_back(acl::command_key(plugin, command));
    }
    std::ranges::sort(keys);
    return keys;
}

}

FuzzedApplication::FuzzedApplication(Grants grants)
    : m_grants(grants)
    , m_command_keys(registered_command_keys())
{
    rebuild();
}

FuzzedApplication::~FuzzedApplication() = default;

void FuzzedApplication::rebuild()
{
    m_harness.reset();
    test::ApplicationHarness::Options options;
    if (m_grants == Grants::EveryCommand) {
        // Runs with m_command_keys already filled, since the member initializer precedes the
        // rebuild call in the constructor.
        options.adjust_context = [this](ApplicationContext& context) {
            for (auto const& key : m_command_keys) {
                context.permissions.denied.erase(key);
                context.permissions.allowed[key].push_back(acl::ResolvedGrant {
                    .scope_id = std::nullopt,
                    .window_patterns = { "*" },
                    .webview_patterns = {},
                    .context = acl::ExecutionContext::local(),
                });
            }
        };
    }
    // A nap of a millisecond per wait for a worker's answer would bound a target to a
    // few hundred inputs a second; a fuzzer may keep its core busy.
    options.waiting = test::InProcessApplication::Idle::Spin;
    m_harness = std::make_unique<test::ApplicationHarness>(std::move(options));
    m_harness->start_and_set_up();
    // What start-up queued (page scripts among it) is done before the first input.
    settle(*m_harness);
    require(m_harness->application().setup_done() && m_harness->page(WEBVIEW), "the application did not set up", {});
    m_inputs_since_build = 0;
}

test::ApplicationHarness& FuzzedApplication::ready()
{
    bool const usable = !m_harness->loop_ended() && m_harness->page(WEBVIEW);
    // Short-circuit: an unusable harness rebuilds without counting; otherwise the 2001st input
    // since a build (counter 2001 > 2000) rebuilds, and rebuild zeroes the counter.
    if (!usable || ++m_inputs_since_build > INPUTS_PER_BUILD)
        rebuild();
    return *m_harness;
}

FuzzedApplication::Input FuzzedApplication::next(uint8_t const* data, size_t size)
{
    auto& harness = ready();
    // Input borrows the fuzzer's bytes and the application's key, so it is valid only until the
    // next call.
    return { std::string_view(reinterpret_cast<char const*>(data), size), harness, harness.application().invoke_key() };
}

bool FuzzedApplication::Input::carries_key() const
{
    return text.find("$KEY") != std::string_view::npos || text.find(key) != std::string_view::npos;
}

std::string FuzzedApplication::Input::with_key(std::string content) const
{
    return replace_all(std::move(content), "$KEY", key);
}

void settle(test::ApplicationHarness& harness)
{
    auto& workers = harness.application().workers();
    // Bounded by ten seconds; the final pump gives tasks posted as the last worker finished one
    // more turn.
    harness.pump_until([&] { return workers.idle(); }, std::chrono::seconds(10), harness.waiting());
    harness.pump();
}

std::string replace_all(std::string text, std::string_view token, std::string_view value)
{
    // Searching resumes past the inserted value, so a value holding the token is not expanded
    // again: "$KEY" with value "a$KEYb" yields "a$KEYb" and stops.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

}
