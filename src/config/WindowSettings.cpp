/*
 * Reads one window's settings from a JSON object and classifies window URL text.
 * read_window_settings walks a fixed list of keys through a FieldReader. For each key, the reader
 * looks up the camelCase name, its hyphenated form and an optional alias, refuses a key given
 * under two spellings, and passes the value to the parse_into overload for the target's type. The
 * overloads for lists, optionals, two-member records and colours call back into the per-type
 * readers. A nested error therefore gains an element index or member name before the reader adds
 * the key. Absent keys leave the WindowSettings defaults in place, keys it never asks for are
 * ignored, and the first failure stops every later read.
 */
#include "config/WindowSettings.h"

#include <limits>
#include <span>
#include <string_view>

namespace kesto::config {

namespace {

// CamelOrHyphenated also accepts the hyphenated spelling of a key; CamelOnly accepts the exact key
// alone.
enum class Spelling {
    CamelOrHyphenated,
    CamelOnly,
};

// "userAgent" → "user-agent"
std::string hyphenated(std::string_view camel)
{
    std::string out;
    for (char character : camel) {
        if (character >= 'A' && character <= 'Z') {
            out += '-';
            out += static_cast<char>(character - 'A' + 'a');
        } else {
            out += character;
        }
    }
    return out;
}

std::string in_backticks(std::string_view text)
{
    return "`" + std::string(text) + "`";
}

// Numbers and booleans echo their value, as in "found number 3.5". Other types give only their
// type name, so the text of a wrong-typed string never appears in a message.
std::string found(Json const& value)
{
    if (value.is_number() || value.is_boolean())
        return "found " + std::string(value.type_name()) + " " + value.dump();
    return "found " + std::string(value.type_name());
}

// Produces messages such as "expected a boolean, found string".
std::unexpected<Error> expected(std::string_view what, Json const& value)
{
    return failure("expected " + std::string(what) + ", " + found(value));
}

// Prefixes a nested error with the member it came from, as in "`y`: expected a number, found
// boolean true".
std::unexpected<Error> in_member(std::string_view key, Error const& error)
{
    return failure(in_backticks(key) + ": " + error.message);
}

// Every reader of one value type, declared up front so that the readers of lists,
// optionals and records find them all.
Result<void> parse_into(Json const&, bool&);
Result<void> parse_into(Json const&, double&);
Result<void> parse_into(Json const&, std::string&);
Result<void> parse_into(Json const&, uint32_t&);
Result<void> parse_into(Json const&, uint8_t&);
Result<void> parse_into(Json const&, Theme&);
Result<void> parse_into(Json const&, TitleBarStyle&);
Result<void> parse_into(Json const&, BackgroundThrottling&);
Result<void> parse_into(Json const&, ScrollBarStyle&);
Result<void> parse_into(Json const&, WindowEffectState&);
Result<void> parse_into(Json const&, WindowUrl&);
Result<void> parse_into(Json const&, LogicalPoint&);
Result<void> parse_into(Json const&, PreventOverflow&);
Result<void> parse_into(Json const&, Color&);
Result<void> parse_into(Json const&, std::array<uint8_t, 16>&);
Result<void> parse_into(Json const&, WindowEffects&);

// Pairs the exact JSON spelling of an enum value with the value itself; the tables below are
// searched in order by parse_enum.
template<typename Enum>
struct EnumName {
    std::string_view name;
    Enum value;
};

static constexpr EnumName<Theme> s_themes[] = {
    { "light", Theme::Light },
    { "dark", Theme::Dark },
};

static constexpr EnumName<TitleBarStyle> s_title_bar_styles[] = {
    { "visible", TitleBarStyle::Visible },
    { "transparent", TitleBarStyle::Transparent },
    { "overlay", TitleBarStyle::Overlay },
};

static constexpr EnumName<BackgroundThrottling> s_background_throttlings[] = {
    { "disabled", BackgroundThrottling::Disabled },
    { "suspend", BackgroundThrottling::Suspend },
    { "throttle", BackgroundThrottling::Throttle },
};

// Spellings are matched with case kept, so "fluentoverlay" is an unknown variant.
static constexpr EnumName<ScrollBarStyle> s_scroll_bar_styles[] = {
    { "default", ScrollBarStyle::Default },
    { "fluentOverlay", ScrollBarStyle::FluentOverlay },
};

static constexpr EnumName<WindowEffectState> s_window_effect_states[] = {
    { "followsWindowActiveState", WindowEffectState::FollowsWindowActiveState },
    { "active", WindowEffectState::Active },
    { "inactive", WindowEffectState::Inactive },
};

// The list of choices is built before the type check, so both errors list every accepted name, as
// in "expected one of `light`, `dark`, found number 1".
template<typename Enum>
Result<void> parse_enum(Json const& value, std::span<EnumName<Enum> const> names, Enum& out)
{
    std::string choices;
    for (auto const& entry : names)
        choices += (choices.empty() ? "" : ", ") + in_backticks(entry.name);
    if (!value.is_string())
        return expected("one of " + choices, value);
    auto const& text = value.get_ref<std::string const&>();
    for (auto const& entry : names) {
        if (entry.name == text) {
            out = entry.value;
            return {};
        }
    }
    return failure("unknown variant " + in_backticks(text) + ", expected one of " + choices);
}

Result<void> parse_into(Json const& value, bool& out)
{
    if (!value.is_boolean())
        return expected("a boolean", value);
    out = value.get<bool>();
    return {};
}

Result<void> parse_into(Json const& value, double& out)
{
    if (!value.is_number())
        return expected("a number", value);
    // Integers are accepted here too and read as doubles.
    out = value.get<double>();
    return {};
}

Result<void> parse_into(Json const& value, std::string& out)
{
    if (!value.is_string())
        return expected("a string", value);
    out = value.get<std::string>();
    return {};
}

// A non-negative integer may be held as either an unsigned or a signed number, so both branches
// are tried, each checking the range before it casts. A negative value, or one above the maximum,
// falls through to the error.
Result<uint64_t> parse_unsigned(Json const& value, uint64_t maximum, std::string_view what)
{
    // Only integers count: 3.0 is refused as well as 3.5.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= maximum)
        return value.get<uint64_t>();
    if (value.is_number_integer() && value.get<int64_t>() >= 0 && static_cast<uint64_t>(value.get<int64_t>()) <= maximum)
        return static_cast<uint64_t>(value.get<int64_t>());
    return expected(what, value);
}

Result<void> parse_into(Json const& value, uint32_t& out)
{
    // 4294967296 is one above the maximum and is refused.
    auto number = parse_unsigned(value, std::numeric_limits<uint32_t>::max(), "an unsigned 32-bit integer");
    if (!number)
        return std::unexpected(number.error());
    out = static_cast<uint32_t>(*number);
    return {};
}

Result<void> parse_into(Json const& value, uint8_t& out)
{
    // 256 and -1 are both refused with "expected an integer from 0 to 255".
    auto number = parse_unsigned(value, 255, "an integer from 0 to 255");
    if (!number)
        return std::unexpected(number.error());
    out = static_cast<uint8_t>(*number);
    return {};
}

Result<void> parse_into(Json const& value, Theme& out) { return parse_enum<Theme>(value, s_themes, out); }
Result<void> parse_into(Json const& value, TitleBarStyle& out) { return parse_enum<TitleBarStyle>(value, s_title_bar_styles, out); }
Result<void> parse_into(Json const& value, BackgroundThrottling& out) { return parse_enum<BackgroundThrottling>(value, s_background_throttlings, out); }
Result<void> parse_into(Json const& value, ScrollBarStyle& out) { return parse_enum<ScrollBarStyle>(value, s_scroll_bar_styles, out); }
Result<void> parse_into(Json const& value, WindowEffectState& out) { return parse_enum<WindowEffectState>(value, s_window_effect_states, out); }

Result<void> parse_into(Json const& value, WindowUrl& out)
{
    if (!value.is_string())
        return expected("a URL or an app-relative path", value);
    // Any string is accepted; from_text only decides which kind of URL it is.
    out = WindowUrl::from_text(value.get<std::string>());
    return {};
}

template<typename T>
Result<void> parse_into(Json const& value, std::vector<T>& out)
{
    if (!value.is_array())
        return expected("an array", value);
    // Parsing into a fresh vector leaves out untouched when an element fails. An error reads like
    // "element 2: expected a string, found number 5".
    std::vector<T> items(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (auto parsed = parse_into(value[i], items[i]); !parsed)
            return failure("element " + std::to_string(i) + ": " + parsed.error().message);
    }
    out = std::move(items);
    return {};
}

template<typename T>
Result<void> parse_into(Json const& value, std::optional<T>& out)
{
    // An explicit null clears the optional; an absent key never reaches this reader, because
    // FieldReader skips it.
    if (value.is_null()) {
        out.reset();
        return {};
    }
    // The value is parsed into a local first, so a failure keeps whatever out held before.
    T parsed {};
    if (auto result = parse_into(value, parsed); !result)
        return result;
    out = std::move(parsed);
    return {};
}

// Reads a record given either as an object with these keys or as an array holding the
// members in the same order, the two forms every size and position is accepted in.
template<typename Member, size_t N>
Result<void> parse_pair_record(Json const& value, std::string_view what, std::array<std::string_view, N> keys,
    std::array<Member*, N> members, bool array_form_allowed)
{
    // In the object form every key must be present, and extra keys are ignored.
    if (value.is_object()) {
        for (size_t i = 0; i < N; ++i) {
            auto member = value.find(keys[i]);
            if (member == value.end())
                return failure("missing field " + in_backticks(keys[i]));
            if (auto parsed = parse_into(*member, *members[i]); !parsed)
                return in_member(keys[i], parsed.error());
        }
        return {};
    }
    if (array_form_allowed && value.is_array()) {
        // The array form needs exactly N elements in key order: [10, 20] gives x 10 and y 20.
        // Errors still name the member by key.
        if (value.size() != N)
            return failure("expected an array of " + std::to_string(N) + " elements, found " + std::to_string(value.size()));
        for (size_t i = 0; i < N; ++i) {
            if (auto parsed = parse_into(value[i], *members[i]); !parsed)
                return in_member(keys[i], parsed.error());
        }
        return {};
    }
    return expected(what, value);
}

Result<void> parse_into(Json const& value, LogicalPoint& out)
{
    LogicalPoint point;
    // The record is read into a local point, so out changes only when both members parse.
    auto result = parse_pair_record<double, 2>(value, "a position object or array", { "x", "y" }, { &point.x, &point.y }, true);
    if (result)
        out = point;
    return result;
}

Result<void> parse_into(Json const& value, PreventOverflow& out)
{
    // The boolean check comes first, because parse_pair_record would reject a boolean as neither
    // an object nor an array.
    if (value.is_boolean()) {
        out = value.get<bool>();
        return {};
    }
    PreventOverflowMargin margin;
    auto result = parse_pair_record<uint32_t, 2>(value, "a boolean or a margin object", { "width", "height" },
        { &margin.width, &margin.height }, true);
    if (result)
        out = margin;
    return result;
}

std::optional<uint8_t> hex_digit(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    return std::nullopt;
}

// "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa".
Result<Color> parse_hex_color(std::string_view text)
{
    auto refuse = [&] { return failure("invalid colour " + in_backticks(text) + ", expected #rgb, #rgba, #rrggbb or #rrggbbaa"); };
    if (text.empty() || text[0] != '#')
        return refuse();
    std::string_view digits = text.substr(1);
    std::vector<uint8_t> channels;
    if (digits.size() == 3 || digits.size() == 4) {
        for (char character : digits) {
            auto digit = hex_digit(character);
            if (!digit)
                return refuse();
            // Multiplying by 17 repeats a single digit: "f" gives 255, "8" gives 136.
            channels.push_back(static_cast<uint8_t>(*digit * 17));
        }
    } else if (digits.size() == 6 || digits.size() == 8) {
        for (size_t i = 0; i < digits.size(); i += 2) {
            auto high = hex_digit(digits[i]);
            auto low = hex_digit(digits[i + 1]);
            if (!high || !low)
                return refuse();
            // Two digits form one byte: "7f" gives 7 × 16 + 15 = 127.
            channels.push_back(static_cast<uint8_t>(*high * 16 + *low));
        }
    } else {
        return refuse();
    }
    // Only lengths 3, 4, 6 and 8 reach here, so channels holds 3 or 4 entries. With 3 entries,
    // alpha is set to 255.
    return Color { channels[0], channels[1], channels[2], channels.size() == 4 ? channels[3] : uint8_t { 255 } };
}

// A colour as an array [r, g, b] or [r, g, b, a], an object with "red", "green", "blue"
// and an optional "alpha", or a hex text; alpha defaults to opaque.
Result<void> parse_into(Json const& value, Color& out)
{
    // The same names label channels in both the array and object forms, so an array error reads
    // like "`green`: expected an integer from 0 to 255, …".
    static constexpr std::array<std::string_view, 4> keys { "red", "green", "blue", "alpha" };
    Color color;
    std::array<uint8_t*, 4> channels { &color.red, &color.green, &color.blue, &color.alpha };
    if (value.is_string()) {
        auto parsed = parse_hex_color(value.get_ref<std::string const&>());
        if (!parsed)
            return std::unexpected(parsed.error());
        out = *parsed;
        return {};
    }
    if (value.is_array()) {
        if (value.size() != 3 && value.size() != 4)
            return failure("expected a colour array of 3 or 4 elements, found " + std::to_string(value.size()));
        for (size_t i = 0; i < value.size(); ++i) {
            if (auto parsed = parse_into(value[i], *channels[i]); !parsed)
                return in_member(keys[i], parsed.error());
        }
        out = color;
        return {};
    }
    if (value.is_object()) {
        for (size_t i = 0; i < keys.size(); ++i) {
            auto member = value.find(keys[i]);
            if (member == value.end()) {
                // Index 3 is alpha, the only channel that may be left out of the object form.
                if (i == 3)
                    continue;
                return failure("missing field " + in_backticks(keys[i]));
            }
            if (auto parsed = parse_into(*member, *channels[i]); !parsed)
                return in_member(keys[i], parsed.error());
        }
        out = color;
        return {};
    }
    return expected("a colour", value);
}

Result<void> parse_into(Json const& value, std::array<uint8_t, 16>& out)
{
    if (!value.is_array())
        return expected("an array of 16 bytes", value);
    // Every element must be an integer from 0 to 255, checked by the uint8_t reader.
    if (value.size() != 16)
        return failure("expected an array of 16 bytes, found " + std::to_string(value.size()) + " elements");
    std::array<uint8_t, 16> bytes {};
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (auto parsed = parse_into(value[i], bytes[i]); !parsed)
            return failure("element " + std::to_string(i) + ": " + parsed.error().message);
    }
    out = bytes;
    return {};
}

// Reads the members of one JSON object; after the first failure every later read is
// skipped, so the first error is the one reported.
class FieldReader {
public:
    // Only a reference to the object is kept, so the object must outlive the reader.
    explicit FieldReader(Json const& object)
        : m_object(object)
    {
    }

    template<typename T>
    void read(std::string_view key, T& target, Spelling spelling = Spelling::CamelOrHyphenated, std::string_view extra_alias = {})
    {
        if (m_error)
            return;
        auto value = find(key, spelling, extra_alias);
        if (!value) {
            m_error = value.error();
            return;
        }
        // A key missing under every spelling leaves target as it was.
        if (!value->first)
            return;
        if (auto parsed = parse_into(*value->first, target); !parsed)
            m_error = Error { "invalid value for " + in_backticks(value->second) + ": " + parsed.error().message };
    }

    std::optional<Error> const& error() const { return m_error; }

private:
    // The value and the spelling it was found under; no value when the key is absent.
    Result<std::pair<Json const*, std::string>> find(std::string_view key, Spelling spelling, std::string_view extra_alias) const
    {
        std::vector<std::string> spellings { std::string(key) };
        if (spelling == Spelling::CamelOrHyphenated) {
            // The hyphenated form is added only when it differs from the key. Otherwise the same
            // member would be found twice and reported as a duplicate, which would happen for
            // "label".
            if (auto hyphen_form = hyphenated(key); hyphen_form != key)
                spellings.push_back(std::move(hyphen_form));
        }
        // Spellings are tried in order: key, hyphenated form, then alias. "userAgent" is looked up
        // as "userAgent" and "user-agent".
        if (!extra_alias.empty())
            spellings.emplace_back(extra_alias);

        std::pair<Json const*, std::string> match { nullptr, {} };
        for (auto const& name : spellings) {
            auto member = m_object.find(name);
            if (member == m_object.end())
                continue;
            // Two spellings of one key would leave it unclear which value was meant.
            if (match.first)
                return failure("duplicate field " + in_backticks(match.second) + ", also given as " + in_backticks(name));
            match = { &*member, name };
        }
        // With no match, the result holds a null pointer and an empty name, which read treats as
        // an absent key.
        return match;
    }

    Json const& m_object;
    std::optional<Error> m_error;
};

// Each member is optional in the object; missing ones keep the WindowEffects defaults, and out is
// assigned only after every read succeeds.
Result<void> parse_into(Json const& value, WindowEffects& out)
{
    if (!value.is_object())
        return expected("a window effects object", value);
    WindowEffects effects;
    FieldReader reader(value);
    reader.read("effects", effects.effects);
    reader.read("state", effects.state);
    reader.read("radius", effects.radius);
    reader.read("color", effects.color);
    if (reader.error())
        return std::unexpected(*reader.error());
    out = std::move(effects);
    return {};
}

// Letters, digits, "+", "-" and "." are the characters allowed after a scheme's first letter.
bool is_scheme_character(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9') || character == '+' || character == '-' || character == '.';
}

}

WindowUrl WindowUrl::from_text(std::string text)
{
    // A scheme is a letter followed by letters, digits, "+", "-" or "." up to a ":".
    size_t const colon = text.find(':');
    // The text needs a colon after at least one character, and its first character must be a
    // letter. "index.html" has no colon and "1a:b" starts with a digit, so both are App.
    bool has_scheme = colon != std::string::npos && colon > 0
        && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
    for (size_t i = 0; has_scheme && i < colon; ++i)
        has_scheme = is_scheme_character(text[i]);
    if (!has_scheme)
        return WindowUrl { Kind::App, std::move(text) };

    // Only this copy is lowered, so "HTTPS:..." is classified as External while the stored text
    // keeps its original case.
    std::string scheme = text.substr(0, colon);
    for (auto& character : scheme)
        character = static_cast<char>(character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character);
    // Every scheme other than http and https, whatever its spelling, counts as a custom protocol.
    Kind const kind = scheme == "http" || scheme == "https" ? Kind::External : Kind::CustomProtocol;
    return WindowUrl { kind, std::move(text) };
}

// A payload that is not an object is refused before any key is read. After that, keys are read in
// this fixed order, and the first failing one is the error returned.
Result<WindowSettings> read_window_settings(Json const& payload)
{
    if (!payload.is_object())
        return failure("expected a window settings object, " + found(payload));

    WindowSettings settings;
    FieldReader reader(payload);
    reader.read("label", settings.label);
    reader.read("create", settings.create);
    reader.read("url", settings.url);
    reader.read("userAgent", settings.user_agent);
    reader.read("dragDropEnabled", settings.drag_drop_enabled);
    reader.read("center", settings.center);
    reader.read("x", settings.x);
    reader.read("y", settings.y);
    reader.read("width", settings.width);
    reader.read("height", settings.height);
    reader.read("minWidth", settings.min_width);
    reader.read("minHeight", settings.min_height);
    reader.read("maxWidth", settings.max_width);
    reader.read("maxHeight", settings.max_height);
    reader.read("preventOverflow", settings.prevent_overflow);
    reader.read("resizable", settings.resizable);
    reader.read("maximizable", settings.maximizable);
    reader.read("minimizable", settings.minimizable);
    reader.read("closable", settings.closable);
    reader.read("title", settings.title);
    reader.read("fullscreen", settings.fullscreen);
    reader.read("focus", settings.focus);
    reader.read("focusable", settings.focusable);
    reader.read("transparent", settings.transparent);
    reader.read("maximized", settings.maximized);
    reader.read("visible", settings.visible);
    reader.read("decorations", settings.decorations);
    reader.read("alwaysOnBottom", settings.always_on_bottom);
    reader.read("alwaysOnTop", settings.always_on_top);
    reader.read("visibleOnAllWorkspaces", settings.visible_on_all_workspaces);
    reader.read("contentProtected", settings.content_protected);
    reader.read("skipTaskbar", settings.skip_taskbar);
    // windowClassname is read under its exact spelling only; "window-classname" is not looked for.
    reader.read("windowClassname", settings.window_classname, Spelling::CamelOnly);
    reader.read("theme", settings.theme);
    reader.read("titleBarStyle", settings.title_bar_style);
    reader.read("trafficLightPosition", settings.traffic_light_position);
    reader.read("hiddenTitle", settings.hidden_title);
    reader.read("acceptFirstMouse", settings.accept_first_mouse);
    reader.read("tabbingIdentifier", settings.tabbing_identifier);
    reader.read("additionalBrowserArgs", settings.additional_browser_args);
    reader.read("shadow", settings.shadow);
    reader.read("windowEffects", settings.window_effects);
    reader.read("incognito", settings.incognito);
    reader.read("parent", settings.parent);
    reader.read("proxyUrl", settings.proxy_url);
    reader.read("zoomHotkeysEnabled", settings.zoom_hotkeys_enabled);
    reader.read("browserExtensionsEnabled", settings.browser_extensions_enabled);
    reader.read("useHttpsScheme", settings.use_https_scheme);
    reader.read("devtools", settings.devtools);
    reader.read("backgroundColor", settings.background_color);
    reader.read("backgroundThrottling", settings.background_throttling);
    reader.read("javascriptDisabled", settings.javascript_disabled);
    reader.read("allowLinkPreview", settings.allow_link_preview);
    // The spelling mode is passed explicitly only because the snake-case alias is the fourth
    // argument. This key is accepted in camel, hyphenated and snake forms, and any two of them
    // together are a duplicate.
    reader.read("disableInputAccessoryView", settings.disable_input_accessory_view, Spelling::CamelOrHyphenated,
        "disable_input_accessory_view");
    reader.read("dataDirectory", settings.data_directory);
    reader.read("dataStoreIdentifier", settings.data_store_identifier);
    reader.read("scrollBarStyle", settings.scroll_bar_style);
    reader.read("activityName", settings.activity_name);
    reader.read("createdByActivityName", settings.created_by_activity_name);
    reader.read("requestedBySceneIdentifier", settings.requested_by_scene_identifier);
    reader.read("generalAutofillEnabled", settings.general_autofill_enabled);
    // Nothing partial is returned: any failure discards the whole settings value.
    if (reader.error())
        return std::unexpected(*reader.error());
    return settings;
}

}
