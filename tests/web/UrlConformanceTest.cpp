/*
 * Runs the URL parser over two shared conformance data files and counts the entries that behave as
 * each file expects. Each object entry of urltestdata.json is parsed, against its parsed base when
 * one is given, and must then either fail or give every listed accessor value and an href that
 * parses back to itself. Each input of IdnaTestV2.json is placed as the host of an https URL;
 * inputs listed in IDNA_SKIPS are counted as skipped, and the rest must fail or give exactly the
 * expected host. Each test prints its tally and then requires that every counted entry passed or
 * was skipped.
 */
#include <gtest/gtest.h>

#include "web/Url.h"
#include "WptData.h"

#include <iostream>
#include <optional>
#include <span>
#include <string_view>

using namespace kesto;
using namespace kesto::web;

namespace {

struct Skip {
    std::string_view input;
    std::string_view reason;
};

// Entries of IdnaTestV2.json that this parser is known not to follow, with the reason.
constexpr Skip IDNA_SKIPS[] = {
    // The conformance harness skips it too: "https:///x" reads "x" as the host.
    { "", "an empty host cannot be written inside a URL" },
};

// Looks for an exact input match in the list; an empty result means the input is not skipped, so
// an entry counts as skipped only if its reason is not empty.
std::string_view skip_reason(std::span<Skip const> skips, std::string_view input)
{
    for (auto const& skip : skips) {
        if (skip.input == input)
            return skip.reason;
    }
    return {};
}

struct Tally {
    int passed { 0 };
    int skipped { 0 };
    int total { 0 };
};

// Compact one-line dump with invalid UTF-8 replaced instead of throwing, so any entry can be shown
// in a failure message.
std::string describe(Json const& entry)
{
    return entry.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}

TEST(UrlConformance, EveryUrlTestDataEntryParsesAsExpected)
{
    auto const data = test::load_wpt_json("urltestdata.json");
    Tally tally;
    for (auto const& entry : data) {
        // Entries that are not objects are neither counted nor checked.
        if (!entry.is_object())
            continue;
        ++tally.total;
        auto const input = entry["input"].get<std::string>();
        std::optional<Url> base;
        if (!entry["base"].is_null()) {
            auto parsed_base = parse_url(entry["base"].get<std::string>());
            // A base that does not parse is a failure of its own: the entry stays in the total but
            // is never passed.
            if (!parsed_base) {
                ADD_FAILURE() << "base does not parse: " << describe(entry);
                continue;
            }
            base = std::move(*parsed_base);
        }
        auto const url = parse_url(input, base ? &*base : nullptr);
        // Such an entry passes only when parsing fails; a missing "failure" key reads as false.
        if (entry.value("failure", false)) {
            if (url)
                ADD_FAILURE() << "parsed as " << url->href() << " but must fail: " << describe(entry);
            else
                ++tally.passed;
            continue;
        }
        if (!url) {
            ADD_FAILURE() << "failed to parse: " << describe(entry);
            continue;
        }
        std::pair<char const*, std::string> const actual[] = {
            { "href", url->href() },
            { "protocol", url->protocol() },
            { "username", url->username() },
            { "password", url->password() },
            { "host", url->host() },
            { "hostname", url->hostname() },
            { "port", url->port() },
            { "pathname", url->pathname() },
            { "search", url->search() },
            { "hash", url->hash() },
            { "origin", url->origin() },
        };
        bool all_match = true;
        for (auto const& [key, value] : actual) {
            // Only the keys an entry lists are compared, so an entry may check just some of the
            // accessors.
            if (!entry.contains(key))
                continue;
            if (entry[key].get<std::string>() != value) {
                ADD_FAILURE() << key << " is \"" << value << "\": " << describe(entry);
                all_match = false;
            }
        }
        // The reparsed serialization must come back unchanged.
        auto const reparsed = parse_url(url->href());
        // The reparse is given no base, so the href must stand on its own as an absolute URL.
        if (!reparsed || reparsed->href() != url->href()) {
            ADD_FAILURE() << "href does not reparse to itself: " << describe(entry);
            all_match = false;
        }
        if (all_match)
            ++tally.passed;
    }
    // Printed before the expectation so the count shows even when the test fails.
    std::cout << "urltestdata.json: " << tally.passed << " of " << tally.total << " entries pass\n";
    EXPECT_EQ(tally.passed, tally.total);
}

// As the conformance harness does: each input is the host of "https://<input>/x".
TEST(UrlConformance, EveryIdnaTestEntryGivesTheExpectedHost)
{
    auto const data = test::load_wpt_json("IdnaTestV2.json");
    Tally tally;
    for (auto const& entry : data) {
        if (!entry.is_object())
            continue;
        ++tally.total;
        auto const input = entry["input"].get<std::string>();
        // Skipped inputs are counted but never parsed.
        if (!skip_reason(IDNA_SKIPS, input).empty()) {
            ++tally.skipped;
            continue;
        }
        auto const url = parse_url("https://" + input + "/x");
        // A null output means the host must be rejected, so any successful parse counts as a
        // failure.
        if (entry["output"].is_null()) {
            if (url)
                ADD_FAILURE() << "gave host " << url->host() << " but must fail: " << describe(entry);
            else
                ++tally.passed;
            continue;
        }
        auto const expected = entry["output"].get<std::string>();
        if (!url) {
            ADD_FAILURE() << "failed to parse: " << describe(entry);
            continue;
        }
        // Host and hostname must both equal the expected text, so a result that gains a port or
        // changes the path or href fails the entry.
        if (url->host() != expected || url->hostname() != expected || url->pathname() != "/x"
            || url->href() != "https://" + expected + "/x") {
            ADD_FAILURE() << "gave host " << url->host() << ": " << describe(entry);
            continue;
        }
        ++tally.passed;
    }
    std::cout << "IdnaTestV2.json: " << tally.passed << " passed, " << tally.skipped << " skipped, " << tally.total << " entries\n";
    // Skipped entries count toward the total, so only entries that are neither passed nor skipped
    // fail this.
    EXPECT_EQ(tally.passed + tally.skipped, tally.total);
}
