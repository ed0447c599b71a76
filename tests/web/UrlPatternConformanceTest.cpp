/*
 * Drives UrlPattern through every entry of urlpatterntestdata.json, turning the JSON into
 * constructor and match arguments the way a script binding would. check_entry builds the pattern,
 * then compares each component's compiled pattern text with the entry's expectation or with a
 * default worked out by expected_pattern_string. It then calls test() and exec() on the entry's
 * inputs and compares the outcome, the inputs exec() echoes back, and each component's input and
 * groups. COMPONENTS ties each component name to its member pointers in the init record, the
 * pattern and the result, so every loop handles all eight components alike. Each failing entry
 * becomes one failure listing all its problems.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "WptData.h"
#include "web/Url.h"
#include "web/UrlPattern.h"

using namespace kesto;
using namespace kesto::web;

namespace {

// Each component by name, with where it lives in an init record, a compiled pattern and a
// match result.
struct Component {
    // Key used in the JSON entries and in problem messages.
    std::string_view name;
    // Member pointer into the init record, written by input_from_json and read by same_input.
    std::optional<std::string> UrlPatternInit::*init;
    // Accessor for the compiled pattern text, called through the pointer as
    // (*pattern.*pattern_string)().
    std::string const& (UrlPattern::*pattern_string)() const;
    // Field of the exec() result that check_entry compares for this component.
    UrlPatternComponentResult UrlPatternResult::*result;
};

constexpr std::array<Component, 8> COMPONENTS { {
    { "protocol", &UrlPatternInit::protocol, &UrlPattern::protocol, &UrlPatternResult::protocol },
    { "username", &UrlPatternInit::username, &UrlPattern::username, &UrlPatternResult::username },
    { "password", &UrlPatternInit::password, &UrlPattern::password, &UrlPatternResult::password },
    { "hostname", &UrlPatternInit::hostname, &UrlPattern::hostname, &UrlPatternResult::hostname },
    { "port", &UrlPatternInit::port, &UrlPattern::port, &UrlPatternResult::port },
    { "pathname", &UrlPatternInit::pathname, &UrlPattern::pathname, &UrlPatternResult::pathname },
    { "search", &UrlPatternInit::search, &UrlPattern::search, &UrlPatternResult::search },
    { "hash", &UrlPatternInit::hash, &UrlPattern::hash, &UrlPatternResult::hash },
} };

// A string stays a string input; an object becomes an init record in which only the keys present
// are set, so absent components stay unset rather than empty, which same_input relies on.
UrlPatternInput input_from_json(Json const& value)
{
    if (value.is_string())
        return value.get<std::string>();
    UrlPatternInit init;
    // As with any dictionary argument, members it does not know are ignored.
    if (value.contains("baseURL"))
        init.base_url = value["baseURL"].get<std::string>();
    for (auto const& component : COMPONENTS) {
        if (value.contains(component.name))
            init.*component.init = value[std::string(component.name)].get<std::string>();
    }
    return init;
}

// The script binding's overloads: (input, baseURL, options) or (input, options). With three
// arguments the second is a base URL whatever it is, so an options object there turns into
// the text "[object Object]".
struct ConstructorArguments {
    // Defaults to an empty init record, which is what an empty pattern array yields.
    UrlPatternInput input = UrlPatternInit {};
    std::optional<std::string> base_url;
    UrlPatternOptions options;
};

ConstructorArguments constructor_arguments(Json const& pattern)
{
    ConstructorArguments arguments;
    if (pattern.empty())
        return arguments;
    arguments.input = input_from_json(pattern[0]);
    auto read_options = [&](Json const& options) {
        // Only an object with ignoreCase true changes the options; anything else leaves the
        // defaults.
        if (options.is_object() && options.value("ignoreCase", false))
            arguments.options.ignore_case = IgnoreCase::Yes;
    };
    if (pattern.size() == 2) {
        if (pattern[1].is_string())
            arguments.base_url = pattern[1].get<std::string>();
        else
            read_options(pattern[1]);
    } else if (pattern.size() == 3) {
        arguments.base_url = pattern[1].is_string() ? pattern[1].get<std::string>() : "[object Object]";
        read_options(pattern[2]);
    }
    return arguments;
}

// A value that is not an array contains nothing, so callers can pass a defaulted list safely.
bool contains(Json const& list, std::string_view value)
{
    return list.is_array() && std::ranges::any_of(list, [&](Json const& item) { return item == value; });
}

// The pattern text each component is expected to compile to when the entry does not say:
// the text given for it, "*" when an earlier component was given, otherwise the base URL's
// value (never for credentials), otherwise "*".
std::string expected_pattern_string(Json const& entry, std::string_view component)
{
    // An explicit expected_obj value overrides every derived default.
    if (entry.contains("expected_obj") && entry["expected_obj"].contains(component))
        return entry["expected_obj"][std::string(component)].get<std::string>();
    // Components listed as exactly empty must compile to empty text.
    if (contains(entry.value("exactly_empty_components", Json::array()), component))
        return "";
    auto const& pattern = entry["pattern"];
    bool const init_pattern = !pattern.empty() && pattern[0].is_object();
    // Given but empty text falls through to the defaults below instead of being returned.
    if (init_pattern && pattern[0].contains(component) && !pattern[0][std::string(component)].get<std::string>().empty())
        return pattern[0][std::string(component)].get<std::string>();

    static std::map<std::string_view, std::vector<std::string_view>> const s_earlier_components {
        { "protocol", {} },
        { "hostname", { "protocol" } },
        { "port", { "protocol", "hostname" } },
        { "username", {} },
        { "password", {} },
        { "pathname", { "protocol", "hostname", "port" } },
        { "search", { "protocol", "hostname", "port", "pathname" } },
        { "hash", { "protocol", "hostname", "port", "pathname", "search" } },
    };
    // With {"pathname": "/a"}, "search" finds "pathname" among its earlier components and defaults
    // to "*", while "protocol" has none and goes on to the base URL.
    if (init_pattern && std::ranges::any_of(s_earlier_components.at(component), [&](auto earlier) { return pattern[0].contains(earlier); }))
        return "*";

    std::optional<Url> base_url;
    // A baseURL inside the init record takes precedence over a string second argument; value()
    // requires that base to parse.
    if (init_pattern && pattern[0].contains("baseURL"))
        base_url = parse_url(pattern[0]["baseURL"].get<std::string>()).value();
    else if (pattern.size() > 1 && pattern[1].is_string())
        base_url = parse_url(pattern[1].get<std::string>()).value();
    // The protocol comes from scheme(), without a trailing colon; search and hash come from the
    // query and fragment, which give empty text when absent.
    if (base_url && component != "username" && component != "password") {
        if (component == "protocol")
            return base_url->scheme();
        if (component == "hostname")
            return base_url->hostname();
        if (component == "port")
            return base_url->port();
        if (component == "pathname")
            return base_url->pathname();
        if (component == "search")
            return base_url->query().value_or("");
        return base_url->fragment().value_or("");
    }
    return "*";
}

// A string expectation needs a string input with equal text; an object expectation needs an init
// record where each listed component holds that text and each unlisted one is unset. The base URL
// is not compared.
bool same_input(UrlPatternInput const& actual, Json const& expected)
{
    if (expected.is_string())
        return std::holds_alternative<std::string>(actual) && std::get<std::string>(actual) == expected.get<std::string>();
    if (!std::holds_alternative<UrlPatternInit>(actual))
        return false;
    auto init = std::get<UrlPatternInit>(actual);
    return std::ranges::all_of(COMPONENTS, [&](auto const& component) {
        auto const& value = init.*component.init;
        return expected.contains(component.name) ? value == expected[std::string(component.name)].get<std::string>() : !value.has_value();
    });
}

// Unset groups print as undefined and every group ends with ", ", for example {input: "/a",
// groups: {id: "a", }}.
std::string describe(UrlPatternComponentResult const& result)
{
    std::ostringstream out;
    out << "{input: \"" << result.input << "\", groups: {";
    for (auto const& [name, value] : result.groups)
        out << name << ": " << (value ? '"' + *value + '"' : "undefined") << ", ";
    out << "}}";
    return out.str();
}

// Checks one entry; returns the description of every difference.
std::vector<std::string> check_entry(Json const& entry)
{
    std::vector<std::string> problems;
    auto const arguments = constructor_arguments(entry["pattern"]);
    auto const pattern = UrlPattern::create(arguments.input, arguments.base_url, arguments.options);
    // A missing expected_obj gives null, which never equals "error".
    if (entry.value("expected_obj", Json()) == "error") {
        if (pattern)
            problems.push_back("constructor succeeded, expected an error");
        return problems;
    }
    if (!pattern) {
        problems.push_back("constructor failed: " + pattern.error().message);
        return problems;
    }

    for (auto const& component : COMPONENTS) {
        auto const expected = expected_pattern_string(entry, component.name);
        // Calls the pattern's accessor through the member pointer.
        auto const& actual = (*pattern.*component.pattern_string)();
        if (actual != expected)
            problems.push_back(std::string(component.name) + " pattern is \"" + actual + "\", expected \"" + expected + '"');
    }
    // Entries without inputs only check construction.
    if (!entry.contains("inputs"))
        return problems;

    auto const& inputs = entry["inputs"];
    // No argument at all means an empty init record.
    auto const input = inputs.empty() ? UrlPatternInput(UrlPatternInit {}) : input_from_json(inputs[0]);
    std::optional<std::string> base_url;
    // A second input is the base URL for matching.
    if (inputs.size() > 1)
        base_url = inputs[1].get<std::string>();
    // Both calls are made so that each is held to the same expectation.
    auto const test_result = pattern->test(input, base_url);
    auto const exec_result = pattern->exec(input, base_url);
    auto const& expected_match = entry["expected_match"];
    // "error" means both calls must fail.
    if (expected_match == "error") {
        if (test_result || exec_result)
            problems.push_back("test() or exec() succeeded, expected an error");
        return problems;
    }
    // Otherwise both must succeed before their values can be compared.
    if (!test_result || !exec_result) {
        problems.push_back("test() or exec() failed");
        return problems;
    }
    // test() must be true exactly when expected_match is not null.
    if (*test_result != !expected_match.is_null())
        problems.push_back(std::string("test() is ") + (*test_result ? "true" : "false"));
    if (expected_match.is_null()) {
        if (exec_result->has_value())
            problems.push_back("exec() matched, expected no match");
        return problems;
    }
    if (!exec_result->has_value()) {
        problems.push_back("exec() did not match");
        return problems;
    }

    auto const& result = **exec_result;
    // Without its own inputs list, exec() must echo back the entry's inputs.
    auto const& expected_inputs = expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
    if (result.inputs.size() != expected_inputs.size()) {
        problems.push_back("exec() inputs count differs");
    } else {
        for (size_t i = 0; i < result.inputs.size(); ++i) {
            if (!same_input(result.inputs[i], expected_inputs[i]))
                problems.push_back("exec() inputs[" + std::to_string(i) + "] differs");
        }
    }

    auto const& empty_components = entry.value("exactly_empty_components", Json::array());
    for (auto const& [component, init_field, pattern_string, result_field] : COMPONENTS) {
        UrlPatternComponentResult expected;
        if (expected_match.contains(component)) {
            auto const& object = expected_match[std::string(component)];
            expected.input = object["input"].get<std::string>();
            for (auto const& [name, value] : object["groups"].items())
                expected.groups.emplace_back(name, value.is_null() ? std::nullopt : std::optional(value.get<std::string>()));
        } else if (!contains(empty_components, component)) {
            // A component with no expectation that is not listed as exactly empty is expected to
            // keep the default input and a single group "0" holding empty text.
            expected.groups.emplace_back("0", "");
        }
        // Copied so its groups can be sorted without touching the result.
        auto actual = result.*result_field;
        // Group order is not part of the comparison.
        std::ranges::sort(actual.groups);
        // With both sides sorted as name and value pairs, two results differing only in group
        // order compare equal.
        std::ranges::sort(expected.groups);
        if (actual != expected)
            problems.push_back("exec() " + std::string(component) + " is " + describe(actual) + ", expected " + describe(expected));
    }
    return problems;
}

}

TEST(UrlPatternConformance, WebPlatformTestsData)
{
    auto const data = test::load_wpt_json("urlpatterntestdata.json");
    size_t passed = 0;
    size_t skipped = 0;
    // Each entry with any problem yields one failure that lists all of them.
    for (auto const& entry : data) {
        auto const problems = check_entry(entry);
        if (problems.empty()) {
            ++passed;
            continue;
        }
        std::ostringstream message;
        // A missing inputs key shows as null.
        message << "pattern " << entry["pattern"].dump() << " inputs " << entry.value("inputs", Json()).dump() << ':';
        for (auto const& problem : problems)
            message << "\n  " << problem;
        ADD_FAILURE() << message.str();
    }
    std::cout << "URL pattern conformance: " << passed << " passed, " << skipped << " skipped, " << data.size() << " total\n";
}
