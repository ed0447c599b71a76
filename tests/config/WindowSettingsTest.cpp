/*
 * Checks read_window_settings, which turns a JSON window payload into WindowSettings, and also
 * WindowUrl::from_text. The table returned by keys() lists every payload key with its spellings,
 * an accessor that projects the matching field to JSON, its default, and a sample together with
 * the reading it must give. The tests drive that table to confirm every default and that each key,
 * under each spelling, changes its own field and no other. The remaining tests cover null, unknown
 * keys, record and colour forms, exact refusal messages, duplicated spellings, and URL
 * classification by scheme.
 */
#include <gtest/gtest.h>

#include <functional>

#include "config/WindowSettings.h"

using namespace kesto;
using namespace kesto::config;

namespace {

// Projects an optional field to JSON, with an absent value as null, so optional and plain fields
// can be compared the same way in the table.
template<typename T>
Json or_null(std::optional<T> const& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json theme_json(std::optional<Theme> theme)
{
    if (!theme)
        return nullptr;
    // Any theme other than Light is written as "dark".
    return *theme == Theme::Light ? "light" : "dark";
}

Json title_bar_style_json(TitleBarStyle style)
{
    // Maps the enum to its payload spelling; the null after the switch covers values outside the
    // named cases.
    switch (style) {
    case TitleBarStyle::Visible:
        return "visible";
    case TitleBarStyle::Transparent:
        return "transparent";
    case TitleBarStyle::Overlay:
        return "overlay";
    }
    return nullptr;
}

Json throttling_json(std::optional<BackgroundThrottling> throttling)
{
    if (!throttling)
        return nullptr;
    // Same mapping for throttling, with an absent optional also giving null.
    switch (*throttling) {
    case BackgroundThrottling::Disabled:
        return "disabled";
    case BackgroundThrottling::Suspend:
        return "suspend";
    case BackgroundThrottling::Throttle:
        return "throttle";
    }
    return nullptr;
}

Json url_json(WindowUrl const& url)
{
    // Encodes a URL as [kind as an integer, text]. The table below expects App to appear as 0 and
    // External as 1.
    return Json::array({ static_cast<int>(url.kind), url.text });
}

// One key of the payload: how it is spelled hyphenated (null when it has no such form or
// the form is the same word), the field it fills as JSON, its default, and a value unlike
// the default with the reading it must give.
struct Key {
    // The primary spelling of the key, also used to label failures.
    char const* camel;
    // A second accepted spelling, or null when there is none.
    char const* hyphenated;
    // Reads this key's field out of the settings as JSON, for comparison.
    std::function<Json(WindowSettings const&)> field;
    // What field must yield on a default-constructed WindowSettings.
    Json default_value;
    // A payload value that differs from the default.
    Json sample;
    // What field must yield after sample is read. Its form can differ from the sample: -20 reads
    // as -20.0 into a double field, and a record reads as true where field only reports presence.
    Json sample_read;
};

// Built once as a function-local static and returned by reference, so the tests can tell entries
// apart by their address.
std::vector<Key> const& keys()
{
    using S = WindowSettings const&;
    // Fields without a simple JSON form (preventOverflow, trafficLightPosition, windowEffects,
    // backgroundColor, dataStoreIdentifier) are projected to whether they are set. Their exact
    // readings are checked in RecordForms. The url sample, a plain https text, must read as kind
    // 1.
    static std::vector<Key> const s_keys = {
        { "label", nullptr, [](S s) { return Json(s.label); }, "main", "settings", "settings" },
        { "create", nullptr, [](S s) { return Json(s.create); }, true, false, false },
        { "url", nullptr, [](S s) { return url_json(s.url); }, Json::array({ 0, "index.html" }), "https://example.com/a", Json::array({ 1, "https://example.com/a" }) },
        { "userAgent", "user-agent", [](S s) { return or_null(s.user_agent); }, nullptr, "Agent/1", "Agent/1" },
        { "dragDropEnabled", "drag-drop-enabled", [](S s) { return Json(s.drag_drop_enabled); }, true, false, false },
        { "center", nullptr, [](S s) { return Json(s.center); }, false, true, true },
        { "x", nullptr, [](S s) { return or_null(s.x); }, nullptr, 10.5, 10.5 },
        { "y", nullptr, [](S s) { return or_null(s.y); }, nullptr, -20, -20.0 },
        { "width", nullptr, [](S s) { return Json(s.width); }, 800.0, 1024, 1024.0 },
        { "height", nullptr, [](S s) { return Json(s.height); }, 600.0, 768.25, 768.25 },
        { "minWidth", "min-width", [](S s) { return or_null(s.min_width); }, nullptr, 100, 100.0 },
        { "minHeight", "min-height", [](S s) { return or_null(s.min_height); }, nullptr, 101, 101.0 },
        { "maxWidth", "max-width", [](S s) { return or_null(s.max_width); }, nullptr, 102, 102.0 },
        { "maxHeight", "max-height", [](S s) { return or_null(s.max_height); }, nullptr, 103, 103.0 },
        { "preventOverflow", "prevent-overflow", [](S s) { return Json(s.prevent_overflow.has_value()); }, false, true, true },
        { "resizable", nullptr, [](S s) { return Json(s.resizable); }, true, false, false },
        { "maximizable", nullptr, [](S s) { return Json(s.maximizable); }, true, false, false },
        { "minimizable", nullptr, [](S s) { return Json(s.minimizable); }, true, false, false },
        { "closable", nullptr, [](S s) { return Json(s.closable); }, true, false, false },
        { "title", nullptr, [](S s) { return Json(s.title); }, "Talvo Tour Management Platform", "Other", "Other" },
        { "fullscreen", nullptr, [](S s) { return Json(s.fullscreen); }, false, true, true },
        { "focus", nullptr, [](S s) { return Json(s.focus); }, true, false, false },
        { "focusable", nullptr, [](S s) { return Json(s.focusable); }, true, false, false },
        { "transparent", nullptr, [](S s) { return Json(s.transparent); }, false, true, true },
        { "maximized", nullptr, [](S s) { return Json(s.maximized); }, false, true, true },
        { "visible", nullptr, [](S s) { return Json(s.visible); }, true, false, false },
        { "decorations", nullptr, [](S s) { return Json(s.decorations); }, true, false, false },
        { "alwaysOnBottom", "always-on-bottom", [](S s) { return Json(s.always_on_bottom); }, false, true, true },
        { "alwaysOnTop", "always-on-top", [](S s) { return Json(s.always_on_top); }, false, true, true },
        { "visibleOnAllWorkspaces", "visible-on-all-workspaces", [](S s) { return Json(s.visible_on_all_workspaces); }, false, true, true },
        { "contentProtected", "content-protected", [](S s) { return Json(s.content_protected); }, false, true, true },
        { "skipTaskbar", "skip-taskbar", [](S s) { return Json(s.skip_taskbar); }, false, true, true },
        { "windowClassname", nullptr, [](S s) { return or_null(s.window_classname); }, nullptr, "TalvoWindow", "TalvoWindow" },
        { "theme", nullptr, [](S s) { return theme_json(s.theme); }, nullptr, "dark", "dark" },
        { "titleBarStyle", "title-bar-style", [](S s) { return title_bar_style_json(s.title_bar_style); }, "visible", "overlay", "overlay" },
        { "trafficLightPosition", "traffic-light-position", [](S s) { return Json(s.traffic_light_position.has_value()); }, false, Json::array({ 1, 2 }), true },
        { "hiddenTitle", "hidden-title", [](S s) { return Json(s.hidden_title); }, false, true, true },
        { "acceptFirstMouse", "accept-first-mouse", [](S s) { return Json(s.accept_first_mouse); }, false, true, true },
        { "tabbingIdentifier", "tabbing-identifier", [](S s) { return or_null(s.tabbing_identifier); }, nullptr, "tabs", "tabs" },
        { "additionalBrowserArgs", "additional-browser-args", [](S s) { return or_null(s.additional_browser_args); }, nullptr, "--a --b", "--a --b" },
        { "shadow", nullptr, [](S s) { return Json(s.shadow); }, true, false, false },
        { "windowEffects", "window-effects", [](S s) { return Json(s.window_effects.has_value()); }, false, Json::object({ { "effects", Json::array() } }), true },
        { "incognito", nullptr, [](S s) { return Json(s.incognito); }, false, true, true },
        { "parent", nullptr, [](S s) { return or_null(s.parent); }, nullptr, "owner", "owner" },
        { "proxyUrl", "proxy-url", [](S s) { return or_null(s.proxy_url); }, nullptr, "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "zoomHotkeysEnabled", "zoom-hotkeys-enabled", [](S s) { return Json(s.zoom_hotkeys_enabled); }, false, true, true },
        { "browserExtensionsEnabled", "browser-extensions-enabled", [](S s) { return Json(s.browser_extensions_enabled); }, false, true, true },
        { "useHttpsScheme", "use-https-scheme", [](S s) { return Json(s.use_https_scheme); }, false, true, true },
        { "devtools", nullptr, [](S s) { return or_null(s.devtools); }, nullptr, false, false },
        { "backgroundColor", "background-color", [](S s) { return Json(s.background_color.has_value()); }, false, "#102030", true },
        { "backgroundThrottling", "background-throttling", [](S s) { return throttling_json(s.background_throttling); }, nullptr, "suspend", "suspend" },
        { "javascriptDisabled", "javascript-disabled", [](S s) { return Json(s.javascript_disabled); }, false, true, true },
        { "allowLinkPreview", "allow-link-preview", [](S s) { return Json(s.allow_link_preview); }, true, false, false },
        { "disableInputAccessoryView", "disable-input-accessory-view", [](S s) { return Json(s.disable_input_accessory_view); }, false, true, true },
        { "dataDirectory", "data-directory", [](S s) { return or_null(s.data_directory); }, nullptr, "profiles/one", "profiles/one" },
        { "dataStoreIdentifier", "data-store-identifier", [](S s) { return Json(s.data_store_identifier.has_value()); }, false, Json(std::vector<int>(16, 7)), true },
        { "scrollBarStyle", "scroll-bar-style", [](S s) { return Json(s.scroll_bar_style == ScrollBarStyle::Default ? "default" : "fluentOverlay"); }, "default", "fluentOverlay", "fluentOverlay" },
        { "activityName", "activity-name", [](S s) { return or_null(s.activity_name); }, nullptr, "a", "a" },
        { "createdByActivityName", "created-by-activity-name", [](S s) { return or_null(s.created_by_activity_name); }, nullptr, "b", "b" },
        { "requestedBySceneIdentifier", "requested-by-scene-identifier", [](S s) { return or_null(s.requested_by_scene_identifier); }, nullptr, "c", "c" },
        { "generalAutofillEnabled", "general-autofill-enabled", [](S s) { return Json(s.general_autofill_enabled); }, true, false, false },
    };
    return s_keys;
}

}

TEST(WindowSettings, EveryKeyHasItsDefault)
{
    // Default construction alone, with no reading, must match every default column.
    WindowSettings const defaults;
    for (auto const& key : keys())
        EXPECT_EQ(key.field(defaults), key.default_value) << key.camel;
}

TEST(WindowSettings, AnEmptyPayloadGivesTheDefaults)
{
    // An empty object must give exactly the default-constructed settings, compared as a whole.
    auto settings = read_window_settings(Json::object());
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(*settings, WindowSettings {});
}

TEST(WindowSettings, EachKeyFillsItsOwnFieldOnly)
{
    for (auto const& key : keys()) {
        // Each key is tried under its camel spelling and, when it has one, its hyphenated
        // spelling.
        std::vector<std::string> spellings { key.camel };
        if (key.hyphenated)
            spellings.emplace_back(key.hyphenated);
        for (auto const& spelling : spellings) {
            // The payload holds just this one key, so every other field must keep its default.
            auto settings = read_window_settings(Json::object({ { spelling, key.sample } }));
            ASSERT_TRUE(settings.has_value()) << spelling << ": " << settings.error().message;
            for (auto const& other : keys()) {
                // Keys are matched by address in the shared table: the key under test expects its
                // sample reading, and every other key expects its default.
                Json const expected = &other == &key ? key.sample_read : other.default_value;
                EXPECT_EQ(other.field(*settings), expected) << "payload key " << spelling << ", field " << other.camel;
            }
        }
    }
}

TEST(WindowSettings, SpecialSpellings)
{
    // The window class name has no hyphenated form: that key is not one of ours.
    auto classname = read_window_settings(Json::parse(R"({"window-classname":"X"})"));
    // The key is ignored rather than refused, so reading succeeds and the field stays unset.
    ASSERT_TRUE(classname.has_value());
    EXPECT_FALSE(classname->window_classname.has_value());

    // This one key is also accepted in snake case. Other snake-case keys, such as user_agent in
    // UnknownKeysAreIgnored, are not.
    auto snake = read_window_settings(Json::parse(R"({"disable_input_accessory_view":true})"));
    ASSERT_TRUE(snake.has_value());
    EXPECT_TRUE(snake->disable_input_accessory_view);
}

TEST(WindowSettings, NullLeavesOptionalKeysAbsent)
{
    // For optional fields, null is the same as leaving the key out. Non-optional fields such as
    // center refuse null, as the wrong-shape cases show.
    auto settings = read_window_settings(Json::parse(R"({"x":null,"userAgent":null,"theme":null,"backgroundColor":null,"devtools":null})"));
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    EXPECT_EQ(*settings, WindowSettings {});
}

TEST(WindowSettings, UnknownKeysAreIgnored)
{
    // Key matching is case-sensitive, so Width does not fill width. An unrecognised key is skipped
    // whatever its value.
    auto settings = read_window_settings(Json::parse(R"({"icon":[1,2,3],"Width":5,"user_agent":"x"})"));
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(*settings, WindowSettings {});
}

TEST(WindowSettings, RecordForms)
{
    struct Case {
        char const* payload;
        std::function<bool(WindowSettings const&)> check;
    };
    // Each payload is checked by its own predicate on the resulting field. preventOverflow:false
    // is kept as PreventOverflow(false) rather than left absent. In the colour cases, #fA0 doubles
    // each hex digit, giving 0xFF, 0xAA and 0x00, and a colour without alpha is opaque (255).
    Case const cases[] = {
        // Margins and positions as objects or as two-element arrays.
        { R"({"preventOverflow":true})", [](auto const& s) { return s.prevent_overflow == PreventOverflow(true); } },
        { R"({"preventOverflow":false})", [](auto const& s) { return s.prevent_overflow == PreventOverflow(false); } },
        { R"({"preventOverflow":{"width":10,"height":20}})", [](auto const& s) { return s.prevent_overflow == PreventOverflow(PreventOverflowMargin { 10, 20 }); } },
        { R"({"prevent-overflow":[4294967295,0]})", [](auto const& s) { return s.prevent_overflow == PreventOverflow(PreventOverflowMargin { 4294967295u, 0 }); } },
        { R"({"trafficLightPosition":{"x":1.5,"y":-2}})", [](auto const& s) { return s.traffic_light_position == LogicalPoint { 1.5, -2 }; } },
        { R"({"trafficLightPosition":[3,4]})", [](auto const& s) { return s.traffic_light_position == LogicalPoint { 3, 4 }; } },
        // Colours as hex texts, arrays and objects; alpha defaults to opaque.
        { R"({"backgroundColor":"#102030"})", [](auto const& s) { return s.background_color == Color { 0x10, 0x20, 0x30, 255 }; } },
        { R"({"backgroundColor":"#10203040"})", [](auto const& s) { return s.background_color == Color { 0x10, 0x20, 0x30, 0x40 }; } },
        { R"({"backgroundColor":"#fA0"})", [](auto const& s) { return s.background_color == Color { 0xFF, 0xAA, 0x00, 255 }; } },
        { R"({"backgroundColor":[1,2,3]})", [](auto const& s) { return s.background_color == Color { 1, 2, 3, 255 }; } },
        { R"({"backgroundColor":[1,2,3,0]})", [](auto const& s) { return s.background_color == Color { 1, 2, 3, 0 }; } },
        { R"({"backgroundColor":{"red":255,"green":0,"blue":7}})", [](auto const& s) { return s.background_color == Color { 255, 0, 7, 255 }; } },
        { R"({"windowEffects":{"effects":["mica"],"state":"active","radius":8,"color":[0,0,0,128]}})", [](auto const& s) {
             // Effects read as a list of names, a state, the radius as a double, and a colour
             // whose alpha is given explicitly.
             return s.window_effects == WindowEffects { { "mica" }, WindowEffectState::Active, 8.0, Color { 0, 0, 0, 128 } };
         } },
        { R"({"dataStoreIdentifier":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255]})", [](auto const& s) {
             // Exactly 16 byte values, the last at the byte maximum of 255.
             return s.data_store_identifier == std::array<uint8_t, 16> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255 };
         } },
    };
    for (auto const& test_case : cases) {
        auto settings = read_window_settings(Json::parse(test_case.payload));
        ASSERT_TRUE(settings.has_value()) << test_case.payload << ": " << settings.error().message;
        EXPECT_TRUE(test_case.check(*settings)) << test_case.payload;
    }
}

TEST(WindowSettings, WrongShapesAreRefusedNamingTheKey)
{
    struct Case {
        char const* payload;
        char const* message;
    };
    // Each message names the key as spelled in the payload (min-width, user-agent), then says what
    // was expected and what was found. Record errors add the inner field, as in `width` or element
    // 0. Out-of-range, fractional and 4294967296 margins all give the same message. A key given
    // twice under different spellings is refused with both spellings named.
    Case const cases[] = {
        { R"([])", "expected a window settings object, found array" },
        { R"({"center":"yes"})", "invalid value for `center`: expected a boolean, found string" },
        { R"({"center":null})", "invalid value for `center`: expected a boolean, found null" },
        { R"({"width":"800"})", "invalid value for `width`: expected a number, found string" },
        { R"({"min-width":true})", "invalid value for `min-width`: expected a number, found boolean true" },
        { R"({"user-agent":5})", "invalid value for `user-agent`: expected a string, found number 5" },
        { R"({"url":{}})", "invalid value for `url`: expected a URL or an app-relative path, found object" },
        { R"({"theme":"blue"})", "invalid value for `theme`: unknown variant `blue`, expected one of `light`, `dark`" },
        { R"({"scrollBarStyle":"FluentOverlay"})", "invalid value for `scrollBarStyle`: unknown variant `FluentOverlay`, expected one of `default`, `fluentOverlay`" },
        { R"({"preventOverflow":{"width":-1,"height":0}})", "invalid value for `preventOverflow`: `width`: expected an unsigned 32-bit integer, found number -1" },
        { R"({"preventOverflow":{"width":4294967296,"height":0}})", "invalid value for `preventOverflow`: `width`: expected an unsigned 32-bit integer, found number 4294967296" },
        { R"({"preventOverflow":{"width":1.5,"height":0}})", "invalid value for `preventOverflow`: `width`: expected an unsigned 32-bit integer, found number 1.5" },
        { R"({"preventOverflow":{"width":1}})", "invalid value for `preventOverflow`: missing field `height`" },
        { R"({"preventOverflow":"yes"})", "invalid value for `preventOverflow`: expected a boolean or a margin object, found string" },
        { R"({"trafficLightPosition":[1]})", "invalid value for `trafficLightPosition`: expected an array of 2 elements, found 1" },
        { R"({"backgroundColor":[256,0,0]})", "invalid value for `backgroundColor`: `red`: expected an integer from 0 to 255, found number 256" },
        { R"({"backgroundColor":"#12345"})", "invalid value for `backgroundColor`: invalid colour `#12345`, expected #rgb, #rgba, #rrggbb or #rrggbbaa" },
        { R"({"backgroundColor":"#ggg"})", "invalid value for `backgroundColor`: invalid colour `#ggg`, expected #rgb, #rgba, #rrggbb or #rrggbbaa" },
        { R"({"dataStoreIdentifier":[1,2]})", "invalid value for `dataStoreIdentifier`: expected an array of 16 bytes, found 2 elements" },
        { R"({"windowEffects":{"effects":"mica"}})", "invalid value for `windowEffects`: invalid value for `effects`: expected an array, found string" },
        { R"({"windowEffects":{"effects":[1]}})", "invalid value for `windowEffects`: invalid value for `effects`: element 0: expected a string, found number 1" },
        // Two spellings of one key.
        { R"({"userAgent":"a","user-agent":"b"})", "duplicate field `userAgent`, also given as `user-agent`" },
        { R"({"disable-input-accessory-view":true,"disable_input_accessory_view":false})", "duplicate field `disable-input-accessory-view`, also given as `disable_input_accessory_view`" },
    };
    for (auto const& test_case : cases) {
        auto settings = read_window_settings(Json::parse(test_case.payload));
        ASSERT_FALSE(settings.has_value()) << test_case.payload;
        // Every refusal must match word for word.
        EXPECT_EQ(settings.error().message, test_case.message) << test_case.payload;
    }
}

TEST(WindowUrl, ClassifiesByScheme)
{
    struct Case {
        char const* text;
        WindowUrl::Kind kind;
    };
    // Only a text that starts with a scheme (a letter, then letters, digits, +, . or -, then a
    // colon) leaves App. pages/a:b.html has a slash before its colon, 1x begins with a digit and
    // :x has an empty scheme, so all three stay App. http and https in any letter case give
    // External, and any other scheme, such as about, gives CustomProtocol.
    Case const cases[] = {
        { "index.html", WindowUrl::Kind::App },
        { "/settings", WindowUrl::Kind::App },
        { "pages/a:b.html", WindowUrl::Kind::App },
        { "1x:y", WindowUrl::Kind::App },
        { ":x", WindowUrl::Kind::App },
        { "", WindowUrl::Kind::App },
        { "https://app.example/", WindowUrl::Kind::External },
        { "HTTP://app.example/", WindowUrl::Kind::External },
        { "kesto://localhost/index.html", WindowUrl::Kind::CustomProtocol },
        { "about:blank", WindowUrl::Kind::CustomProtocol },
        { "web+app.x-y:z", WindowUrl::Kind::CustomProtocol },
    };
    for (auto const& test_case : cases) {
        auto url = WindowUrl::from_text(test_case.text);
        EXPECT_EQ(url.kind, test_case.kind) << test_case.text;
        // Classification never alters the text, not even an empty one.
        EXPECT_EQ(url.text, test_case.text);
    }
}
