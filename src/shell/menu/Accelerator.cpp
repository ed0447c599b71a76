/*
 * Reads accelerator strings such as "CmdOrCtrl+Shift+F5" into an Accelerator of modifier flags and
 * a virtual-key code, writes one back as menu text, and turns one into a desktop accelerator table
 * entry. parse_accelerator splits the text at '+', trims and upper-cases each token, reads every
 * token but the last as a modifier name and the last as a key through parse_key. Matching is exact
 * after upper-casing, so names are case-insensitive. accelerator_text writes modifiers in a fixed
 * order and named keys from their own label table.
 */
#include "shell/menu/Accelerator.h"

#include <algorithm>
#include <array>
#include <vector>

#include "shell/desktop/VirtualKeys.h"

namespace kesto::shell::menu {

namespace {

using namespace desktop;

struct ModifierName {
    std::string_view name;
    uint8_t flag;
};

// Several names give the same flag, and a repeated modifier just sets its bit again.
constexpr ModifierName s_modifier_names[] = {
    { "ALT", modifier::ALT },
    { "OPTION", modifier::ALT },
    { "CTRL", modifier::CONTROL },
    { "CONTROL", modifier::CONTROL },
    { "SHIFT", modifier::SHIFT },
    { "CMD", modifier::WINDOWS },
    { "COMMAND", modifier::WINDOWS },
    { "SUPER", modifier::WINDOWS },
    // "Cmd" on one system is Ctrl on this one.
    { "CMDORCTRL", modifier::CONTROL },
    { "CMDORCONTROL", modifier::CONTROL },
    { "COMMANDORCTRL", modifier::CONTROL },
    { "COMMANDORCONTROL", modifier::CONTROL },
};

struct KeyName {
    std::string_view name;
    uint16_t key;
};

// Keys with names of their own; letters, digits, function keys and keypad digits are
// read by rule instead.
constexpr KeyName s_key_names[] = {
    { "`", virtual_key::OEM_3 },
    { "BACKQUOTE", virtual_key::OEM_3 },
    { "\\", virtual_key::OEM_5 },
    { "BACKSLASH", virtual_key::OEM_5 },
    { "[", virtual_key::OEM_4 },
    { "BRACKETLEFT", virtual_key::OEM_4 },
    { "]", virtual_key::OEM_6 },
    { "BRACKETRIGHT", virtual_key::OEM_6 },
    { ",", virtual_key::OEM_COMMA },
    { "COMMA", virtual_key::OEM_COMMA },
    { "=", virtual_key::OEM_PLUS },
    { "EQUAL", virtual_key::OEM_PLUS },
    { "-", virtual_key::OEM_MINUS },
    { "MINUS", virtual_key::OEM_MINUS },
    { ".", virtual_key::OEM_PERIOD },
    { "PERIOD", virtual_key::OEM_PERIOD },
    { "'", virtual_key::OEM_7 },
    { "QUOTE", virtual_key::OEM_7 },
    { ";", virtual_key::OEM_1 },
    { "SEMICOLON", virtual_key::OEM_1 },
    { "/", virtual_key::OEM_2 },
    { "SLASH", virtual_key::OEM_2 },
    { "BACKSPACE", virtual_key::BACK },
    { "CAPSLOCK", virtual_key::CAPITAL },
    { "ENTER", virtual_key::RETURN },
    { "SPACE", virtual_key::SPACE },
    { "TAB", virtual_key::TAB },
    { "DELETE", virtual_key::DELETE_KEY },
    { "END", virtual_key::END },
    { "HOME", virtual_key::HOME },
    { "INSERT", virtual_key::INSERT },
    { "PAGEDOWN", virtual_key::NEXT },
    { "PAGEUP", virtual_key::PRIOR },
    { "PRINTSCREEN", virtual_key::SNAPSHOT },
    { "SCROLLLOCK", virtual_key::SCROLL },
    { "NUMLOCK", virtual_key::NUMLOCK },
    { "ESCAPE", virtual_key::ESCAPE },
    { "ESC", virtual_key::ESCAPE },
    { "ARROWUP", virtual_key::UP },
    { "UP", virtual_key::UP },
    { "ARROWDOWN", virtual_key::DOWN },
    { "DOWN", virtual_key::DOWN },
    { "ARROWLEFT", virtual_key::LEFT },
    { "LEFT", virtual_key::LEFT },
    { "ARROWRIGHT", virtual_key::RIGHT },
    { "RIGHT", virtual_key::RIGHT },
    { "NUMPADADD", virtual_key::ADD },
    { "NUMADD", virtual_key::ADD },
    { "NUMPADPLUS", virtual_key::ADD },
    { "NUMPLUS", virtual_key::ADD },
    { "NUMPADDECIMAL", virtual_key::DECIMAL },
    { "NUMDECIMAL", virtual_key::DECIMAL },
    { "NUMPADDIVIDE", virtual_key::DIVIDE },
    { "NUMDIVIDE", virtual_key::DIVIDE },
    // The keypad's Enter is the Enter key to an accelerator table.
    { "NUMPADENTER", virtual_key::RETURN },
    { "NUMENTER", virtual_key::RETURN },
    { "NUMPADEQUAL", virtual_key::OEM_NEC_EQUAL },
    { "NUMEQUAL", virtual_key::OEM_NEC_EQUAL },
    { "NUMPADMULTIPLY", virtual_key::MULTIPLY },
    { "NUMMULTIPLY", virtual_key::MULTIPLY },
    { "NUMPADSUBTRACT", virtual_key::SUBTRACT },
    { "NUMSUBTRACT", virtual_key::SUBTRACT },
    { "AUDIOVOLUMEUP", virtual_key::VOLUME_UP },
    { "VOLUMEUP", virtual_key::VOLUME_UP },
    { "AUDIOVOLUMEDOWN", virtual_key::VOLUME_DOWN },
    { "VOLUMEDOWN", virtual_key::VOLUME_DOWN },
    { "AUDIOVOLUMEMUTE", virtual_key::VOLUME_MUTE },
    { "VOLUMEMUTE", virtual_key::VOLUME_MUTE },
};

// What a menu shows for keys that are not a letter, digit or function key.
constexpr KeyName s_key_labels[] = {
    { "`", virtual_key::OEM_3 },
    { "\\", virtual_key::OEM_5 },
    { "[", virtual_key::OEM_4 },
    { "]", virtual_key::OEM_6 },
    { ",", virtual_key::OEM_COMMA },
    { "=", virtual_key::OEM_PLUS },
    { "-", virtual_key::OEM_MINUS },
    { ".", virtual_key::OEM_PERIOD },
    { "'", virtual_key::OEM_7 },
    { ";", virtual_key::OEM_1 },
    { "/", virtual_key::OEM_2 },
    { "Backspace", virtual_key::BACK },
    { "CapsLock", virtual_key::CAPITAL },
    { "Enter", virtual_key::RETURN },
    { "Space", virtual_key::SPACE },
    { "Tab", virtual_key::TAB },
    { "Del", virtual_key::DELETE_KEY },
    { "End", virtual_key::END },
    { "Home", virtual_key::HOME },
    { "Ins", virtual_key::INSERT },
    { "PgDn", virtual_key::NEXT },
    { "PgUp", virtual_key::PRIOR },
    { "PrintScreen", virtual_key::SNAPSHOT },
    { "ScrollLock", virtual_key::SCROLL },
    { "NumLock", virtual_key::NUMLOCK },
    { "Esc", virtual_key::ESCAPE },
    { "Up", virtual_key::UP },
    { "Down", virtual_key::DOWN },
    { "Left", virtual_key::LEFT },
    { "Right", virtual_key::RIGHT },
    { "NumpadAdd", virtual_key::ADD },
    { "NumpadDecimal", virtual_key::DECIMAL },
    { "NumpadDivide", virtual_key::DIVIDE },
    { "NumpadEqual", virtual_key::OEM_NEC_EQUAL },
    { "NumpadMultiply", virtual_key::MULTIPLY },
    { "NumpadSubtract", virtual_key::SUBTRACT },
    { "AudioVolumeUp", virtual_key::VOLUME_UP },
    { "AudioVolumeDown", virtual_key::VOLUME_DOWN },
    { "AudioVolumeMute", virtual_key::VOLUME_MUTE },
};

// Labels come out in this order whatever the input order: "Shift+Ctrl+A" is written
// "Ctrl+Shift+A".
constexpr std::pair<uint8_t, std::string_view> s_modifier_labels[] = {
    { modifier::CONTROL, "Ctrl+" },
    { modifier::SHIFT, "Shift+" },
    { modifier::ALT, "Alt+" },
    { modifier::WINDOWS, "Windows+" },
};

std::string upper_trimmed(std::string_view token)
{
    // Only ASCII blanks are trimmed and only a to z upper-cased; other bytes pass through
    // unchanged.
    auto const is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!token.empty() && is_blank(token.front()))
        token.remove_prefix(1);
    while (!token.empty() && is_blank(token.back()))
        token.remove_suffix(1);
    std::string upper(token);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// "F1" to "F24", "NUMPAD0" or "NUM0" to "NUMPAD9": a prefix and a number in a range.
std::optional<uint32_t> numbered(std::string_view token, std::string_view prefix, uint32_t first, uint32_t last)
{
    // One or two digits must follow the prefix: "F" and "F123" fail, "F13" gives 13, "F25" fails
    // the range check.
    if (!token.starts_with(prefix) || token.size() == prefix.size() || token.size() > prefix.size() + 2)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : token.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // "F01" is not a key name.
    if (token[prefix.size()] == '0' && token.size() > prefix.size() + 1)
        return std::nullopt;
    if (value < first || value > last)
        return std::nullopt;
    return value;
}

std::optional<uint16_t> parse_key(std::string const& token)
{
    // A letter's virtual-key code is its upper-case ASCII code, so "A" and "KEYA" both give 'A';
    // digits likewise for "5" and "DIGIT5".
    if (token.size() == 1 && token[0] >= 'A' && token[0] <= 'Z')
        return static_cast<uint16_t>(token[0]);
    if (token.size() == 4 && token.starts_with("KEY") && token[3] >= 'A' && token[3] <= 'Z')
        return static_cast<uint16_t>(token[3]);
    if (token.size() == 1 && token[0] >= '0' && token[0] <= '9')
        return static_cast<uint16_t>(token[0]);
    if (token.size() == 6 && token.starts_with("DIGIT") && token[5] >= '0' && token[5] <= '9')
        return static_cast<uint16_t>(token[5]);
    // Function keys have consecutive codes, so "F5" gives F1 + 4.
    if (auto number = numbered(token, "F", 1, 24))
        return static_cast<uint16_t>(virtual_key::F1 + *number - 1);
    for (std::string_view prefix : { "NUMPAD", "NUM" }) {
        // The size check allows one digit only, so "NUMPAD7" matches only the "NUMPAD" prefix and
        // "NUM7" only "NUM"; names such as "NUMLOCK" fall through to the table.
        if (token.size() == prefix.size() + 1) {
            if (auto number = numbered(token, prefix, 0, 9))
                return static_cast<uint16_t>(virtual_key::NUMPAD0 + *number);
        }
    }
    for (auto const& entry : s_key_names) {
        if (entry.name == token)
            return entry.key;
    }
    return std::nullopt;
}

}

std::optional<Accelerator> parse_accelerator(std::string_view text)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;) {
        // Each '+' ends a token, so "Ctrl++" gives "CTRL", "" and ""; the empty middle token is no
        // modifier name and the parse fails, and an empty text gives one empty key token.
        size_t const plus = text.find('+', start);
        tokens.push_back(upper_trimmed(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    Accelerator accelerator;
    // Every token but the last must be a modifier name; one unknown name fails the whole parse.
    for (size_t index = 0; index + 1 < tokens.size(); ++index) {
        auto const* found = std::ranges::find(s_modifier_names, tokens[index], &ModifierName::name);
        if (found == std::end(s_modifier_names))
            return std::nullopt;
        accelerator.modifiers |= found->flag;
    }
    auto key = parse_key(tokens.back());
    if (!key)
        return std::nullopt;
    accelerator.key = *key;
    return accelerator;
}

std::string accelerator_text(Accelerator const& accelerator)
{
    std::string text;
    for (auto const& [flag, label] : s_modifier_labels) {
        if (accelerator.modifiers & flag)
            text += label;
    }
    uint16_t const key = accelerator.key;
    // Letters and digits are written as themselves, so Ctrl with 'S' gives "Ctrl+S"; F1 + 4 gives
    // "F5" and NUMPAD0 + 3 gives "Numpad3".
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return text + static_cast<char>(key);
    if (key >= virtual_key::F1 && key < virtual_key::F1 + 24)
        return text + "F" + std::to_string(key - virtual_key::F1 + 1);
    if (key >= virtual_key::NUMPAD0 && key <= virtual_key::NUMPAD0 + 9)
        return text + "Numpad" + std::to_string(key - virtual_key::NUMPAD0);
    for (auto const& entry : s_key_labels) {
        if (entry.key == key)
            return text + std::string(entry.name);
    }
    // A key with no label yields only the modifier text, such as "Ctrl+".
    return text;
}

std::optional<desktop::AcceleratorEntry> accelerator_entry(Accelerator const& accelerator, uint32_t command_id)
{
    // An accelerator with the Windows modifier yields no entry; VIRTUAL_KEY is always set because
    // key holds a virtual-key code, and the other three modifiers map one to one onto
    // accelerator_flag bits.
    if (accelerator.modifiers & modifier::WINDOWS)
        return std::nullopt;
    uint8_t flags = accelerator_flag::VIRTUAL_KEY;
    if (accelerator.modifiers & modifier::CONTROL)
        flags |= accelerator_flag::CONTROL;
    if (accelerator.modifiers & modifier::SHIFT)
        flags |= accelerator_flag::SHIFT;
    if (accelerator.modifiers & modifier::ALT)
        flags |= accelerator_flag::ALT;
    return desktop::AcceleratorEntry { flags, accelerator.key, command_id };
}

}
