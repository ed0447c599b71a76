/*
 * Builds key-event parameters from a KeyEvent in two steps. First, describe turns the virtual key
 * and the Shift state into a key name, a code and a location. Then key_event_parameters adds the
 * modifier mask, decides whether the press types text, and picks the event type from that.
 * Letters, digits, keypad digits and function keys are worked out from their ranges of virtual-key
 * values; every other key is looked up in s_keys.
 */
#include "shell/webview/chromium/KeyEventParameters.h"

#include <optional>
#include <string>

#include "shell/desktop/VirtualKeys.h"

namespace kesto::webview::chromium {

namespace {

using namespace desktop;

// One row of s_keys: key is the unshifted name, shifted_key is the name sent with Shift held, and
// code names the physical key.
struct KeyNames {
    uint16_t virtual_key;
    char const* key;
    char const* shifted_key;
    char const* code;
    // Where the key sits: 1 for the left modifier keys, 3 for the keypad.
    int location;
};

// Keys with a printable face carry it as key (and shifted key); others their name.
constexpr KeyNames s_keys[] = {
    { virtual_key::BACK, "Backspace", "Backspace", "Backspace", 0 },
    { virtual_key::TAB, "Tab", "Tab", "Tab", 0 },
    { virtual_key::RETURN, "Enter", "Enter", "Enter", 0 },
    { virtual_key::SHIFT, "Shift", "Shift", "ShiftLeft", 1 },
    { virtual_key::CONTROL, "Control", "Control", "ControlLeft", 1 },
    { virtual_key::MENU, "Alt", "Alt", "AltLeft", 1 },
    { virtual_key::LWIN, "Meta", "Meta", "MetaLeft", 1 },
    { virtual_key::CAPITAL, "CapsLock", "CapsLock", "CapsLock", 0 },
    { virtual_key::ESCAPE, "Escape", "Escape", "Escape", 0 },
    { virtual_key::SPACE, " ", " ", "Space", 0 },
    { virtual_key::PRIOR, "PageUp", "PageUp", "PageUp", 0 },
    { virtual_key::NEXT, "PageDown", "PageDown", "PageDown", 0 },
    { virtual_key::END, "End", "End", "End", 0 },
    { virtual_key::HOME, "Home", "Home", "Home", 0 },
    { virtual_key::LEFT, "ArrowLeft", "ArrowLeft", "ArrowLeft", 0 },
    { virtual_key::UP, "ArrowUp", "ArrowUp", "ArrowUp", 0 },
    { virtual_key::RIGHT, "ArrowRight", "ArrowRight", "ArrowRight", 0 },
    { virtual_key::DOWN, "ArrowDown", "ArrowDown", "ArrowDown", 0 },
    { virtual_key::SNAPSHOT, "PrintScreen", "PrintScreen", "PrintScreen", 0 },
    { virtual_key::INSERT, "Insert", "Insert", "Insert", 0 },
    { virtual_key::DELETE_KEY, "Delete", "Delete", "Delete", 0 },
    { virtual_key::MULTIPLY, "*", "*", "NumpadMultiply", 3 },
    { virtual_key::ADD, "+", "+", "NumpadAdd", 3 },
    { virtual_key::SUBTRACT, "-", "-", "NumpadSubtract", 3 },
    { virtual_key::DECIMAL, ".", ".", "NumpadDecimal", 3 },
    { virtual_key::DIVIDE, "/", "/", "NumpadDivide", 3 },
    { virtual_key::NUMLOCK, "NumLock", "NumLock", "NumLock", 0 },
    { virtual_key::SCROLL, "ScrollLock", "ScrollLock", "ScrollLock", 0 },
    { virtual_key::OEM_1, ";", ":", "Semicolon", 0 },
    { virtual_key::OEM_PLUS, "=", "+", "Equal", 0 },
    { virtual_key::OEM_COMMA, ",", "<", "Comma", 0 },
    { virtual_key::OEM_MINUS, "-", "_", "Minus", 0 },
    { virtual_key::OEM_PERIOD, ".", ">", "Period", 0 },
    { virtual_key::OEM_2, "/", "?", "Slash", 0 },
    { virtual_key::OEM_3, "`", "~", "Backquote", 0 },
    { virtual_key::OEM_4, "[", "{", "BracketLeft", 0 },
    { virtual_key::OEM_5, "\\", "|", "Backslash", 0 },
    { virtual_key::OEM_6, "]", "}", "BracketRight", 0 },
    { virtual_key::OEM_7, "'", "\"", "Quote", 0 },
};

// Indexed by digit. With Shift, '1' reads index 1 and gives '!', and '0' reads index 0 and gives
// ')'.
constexpr char const* s_shifted_digits = ")!@#$%^&*(";

// The protocol's modifier flags.
constexpr int ALT = 1;
// These bits are ORed together, so Ctrl with Shift gives 2 | 8 = 10.
constexpr int CONTROL = 2;
constexpr int META = 4;
constexpr int SHIFT = 8;

struct Described {
    std::string key;
    std::string code;
    int location { 0 };
};

Described describe(uint16_t key, bool shift)
{
    // Letter keys have the uppercase letter's value, so Shift keeps it and no Shift lowers it: 'A'
    // without Shift gives key "a" and code "KeyA".
    if (key >= 'A' && key <= 'Z') {
        char const letter = static_cast<char>(shift ? key : key - 'A' + 'a');
        return { std::string(1, letter), std::string("Key") + static_cast<char>(key), 0 };
    }
    if (key >= '0' && key <= '9')
        return { std::string(1, shift ? s_shifted_digits[key - '0'] : static_cast<char>(key)), std::string("Digit") + static_cast<char>(key), 0 };
    // Keypad digits ignore Shift and sit at location 3: NUMPAD0 + 7 gives key "7" and code
    // "Numpad7".
    if (key >= virtual_key::NUMPAD0 && key <= virtual_key::NUMPAD0 + 9) {
        char const digit = static_cast<char>('0' + key - virtual_key::NUMPAD0);
        return { std::string(1, digit), std::string("Numpad") + digit, 3 };
    }
    // Covers F1 to F24: F1 + 4 gives "F5" as both key and code.
    if (key >= virtual_key::F1 && key < virtual_key::F1 + 24) {
        std::string const name = "F" + std::to_string(key - virtual_key::F1 + 1);
        return { name, name, 0 };
    }
    // The first matching row wins; a key found nowhere is "Unidentified" with an empty code.
    for (auto const& entry : s_keys) {
        if (entry.virtual_key == key)
            return { shift ? entry.shifted_key : entry.key, entry.code, entry.location };
    }
    return { "Unidentified", "", 0 };
}

}

Json key_event_parameters(KeyEvent const& event)
{
    auto const described = describe(event.virtual_key, event.shift);
    int modifiers = 0;
    if (event.alt)
        modifiers |= ALT;
    if (event.control)
        modifiers |= CONTROL;
    if (event.meta)
        modifiers |= META;
    if (event.shift)
        modifiers |= SHIFT;

    // A printable key types its face, or a carriage return for Enter.
    std::optional<std::string> text;
    // Enter's name is longer than one character, so it gets its own case; other named keys such as
    // Tab, Backspace or the arrows type nothing. With Shift held the face is the shifted one, so
    // Shift+1 types "!".
    if (event.pressed && !event.control && !event.alt && !event.meta) {
        if (described.key.size() == 1)
            text = described.key;
        else if (event.virtual_key == virtual_key::RETURN)
            text = "\r";
    }

    // A release is always keyUp. A press is keyDown when it types text and rawKeyDown otherwise,
    // as for Ctrl+A. Both key-code fields carry the same virtual key.
    Json parameters {
        { "type", !event.pressed ? "keyUp" : (text ? "keyDown" : "rawKeyDown") },
        { "modifiers", modifiers },
        { "key", described.key },
        { "code", described.code },
        { "windowsVirtualKeyCode", event.virtual_key },
        { "nativeVirtualKeyCode", event.virtual_key },
    };
    // Location is sent only for the left modifiers and the keypad; location 0 is left out.
    if (described.location != 0)
        parameters["location"] = described.location;
    if (text) {
        parameters["text"] = *text;
        parameters["unmodifiedText"] = *text;
    }
    return parameters;
}

}
