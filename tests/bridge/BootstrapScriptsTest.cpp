#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/BootstrapScripts.h"

using namespace kesto::bridge;

namespace {

constexpr std::string_view INVOKE_KEY = "0123456789abcdefABCD";

WebviewScriptOptions options(bool https, bool freeze)
{
    return { .window_label = "main", .webview_label = "side/panel:1", .use_https_scheme = https, .freeze_prototype = freeze };
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Positions of the parts in the text; fails the test when one is missing.
std::vector<size_t> positions(std::string_view text, std::vector<std::string_view> const& parts)
{
    std::vector<size_t> found;
    for (auto part : parts) {
        auto const position = text.find(part);
        EXPECT_NE(position, std::string_view::npos) << part;
        found.push_back(position);
    }
    return found;
}

}

TEST(BootstrapScripts, NoPlaceholderIsLeftInAnyScript)
{
    auto const transport = render_transport_script(INVOKE_KEY);
    for (bool https : { false, true }) {
        for (bool freeze : { false, true }) {
            auto scripts = initialization_scripts(transport, options(https, freeze));
            scripts.emplace_back(native_message_bridge_script());
            for (auto const& script : scripts) {
                EXPECT_FALSE(contains(script, "__TEMPLATE_")) << script;
                EXPECT_FALSE(contains(script, "__RAW_")) << script;
            }
        }
    }
}

TEST(BootstrapScripts, EntriesComeInInstallOrder)
{
    auto const transport = render_transport_script(INVOKE_KEY);
    auto const scripts = initialization_scripts(transport, options(false, false));
    ASSERT_EQ(scripts.size(), 7u);

    EXPECT_TRUE(contains(scripts[0], "'isKesto'"));
    EXPECT_EQ(scripts[1], transport);
    EXPECT_TRUE(contains(scripts[2], R"(currentWindow: { label: "main" })"));
    EXPECT_TRUE(contains(scripts[2], R"(currentWebview: { label: "side/panel:1" })"));
    EXPECT_EQ(scripts[3], render_core_bundle(options(false, false)));

    std::string_view const plugin_markers[] = { "'path'", "'__KESTO_EVENT_PLUGIN_INTERNALS__'", "'data-kesto-drag-region'" };
    for (size_t i = 0; i < 3; ++i) {
        auto const& script = scripts[4 + i];
        EXPECT_TRUE(script.starts_with("(function () { ")) << script;
        EXPECT_TRUE(script.ends_with(" })();")) << script;
        EXPECT_TRUE(contains(script, plugin_markers[i])) << script;
    }
}

TEST(BootstrapScripts, TransportCarriesTheKeyAndTheEncoderInItsClosure)
{
    auto const transport = render_transport_script(INVOKE_KEY);
    EXPECT_TRUE(contains(transport, R"(const invokeKey = JSON.parse('"0123456789abcdefABCD"');)"));
    EXPECT_TRUE(contains(transport, "const processIpcMessage = (message) => {"));
    EXPECT_TRUE(contains(transport, R"(JSON.parse('"plugin:__KESTO_CHANNEL__|fetch"'))"));
    EXPECT_TRUE(contains(transport, R"(JSON.parse('"windows"'))"));
}

TEST(BootstrapScripts, CoreBundleRunsItsPartsInOrder)
{
    for (bool freeze : { false, true }) {
        auto const parts = render_core_bundle_parts(options(false, freeze));
        auto const bundle = render_core_bundle(options(false, freeze));
        EXPECT_TRUE(bundle.starts_with("(function () {"));
        EXPECT_EQ(contains(bundle, "Object.freeze(Object.prototype)"), freeze);
        EXPECT_EQ(parts.freeze_prototype, freeze ? "Object.freeze(Object.prototype)" : "");

        auto const found = positions(bundle, { parts.freeze_prototype, parts.pattern, parts.ipc, parts.core, parts.event });
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_LT(found[i - 1], found[i]) << "part " << i;
    }
}

TEST(BootstrapScripts, SchemeAndPatternValuesAreRenderedIn)
{
    EXPECT_TRUE(contains(render_core_bundle_parts(options(false, false)).core, R"(JSON.parse('"http"'))"));
    EXPECT_TRUE(contains(render_core_bundle_parts(options(true, false)).core, R"(JSON.parse('"https"'))"));
    EXPECT_TRUE(contains(render_core_bundle_parts(options(false, false)).pattern, R"(deepFreeze(JSON.parse('{"pattern":"brownfield"}')))"));
}

TEST(BootstrapScripts, PathPluginSeparatorIsOneBackslash)
{
    // JSON.parse('"\\\\"'): the string literal holds "\\", which JSON reads as one backslash.
    EXPECT_TRUE(contains(plugin_scripts()[0], R"(sep: JSON.parse('"\\\\"'), delimiter: JSON.parse('";"'))"));
}

TEST(BootstrapScripts, EventPluginUnregistersThroughTheUnlistenText)
{
    EXPECT_TRUE(contains(plugin_scripts()[1], "unregisterListener: (event, eventId) => (function () {"));
}
