/*
 * Checks that key_event_parameters turns a shell KeyEvent into the browser's key event parameters:
 * the event type, a modifier bit mask, the key and code names, the virtual key code, and text only
 * when the key types a character with no shortcut modifier held. A table of cases drives one loop,
 * and two separate checks at the end cover the location field.
 */
#include <gtest/gtest.h>

#include "shell/desktop/VirtualKeys.h"
#include "shell/webview/chromium/KeyEventParameters.h"

using namespace kesto;
using kesto::webview::KeyEvent;
using kesto::webview::chromium::key_event_parameters;
namespace virtual_key = kesto::desktop::virtual_key;

TEST(KeyEventParameters, KeysTypeTheirFaceUnlessAShortcutModifierIsHeld)
{
    // One expected translation; modifiers is the bit mask the table uses, with alt 1, control 2,
    // meta 4 and shift 8, so control alone gives 2 and shift alone gives 8.
    struct Case {
        KeyEvent event;
        char const* type;
        int modifiers;
        char const* key;
        char const* code;
        char const* text; // null: none
    };
    // With control or alt held, a press becomes "rawKeyDown" with no text, and so does a key that
    // types nothing, such as F5, Delete or Control; a release is "keyUp". Shift changes key and
    // text but not code, so '1' with shift gives "!" while code stays "Digit1".
    Case const cases[] = {
        { { .virtual_key = 'A', .pressed = true, .control = true }, "rawKeyDown", 2, "a", "KeyA", nullptr },
        { { .virtual_key = 'X', .pressed = false, .control = true }, "keyUp", 2, "x", "KeyX", nullptr },
        { { .virtual_key = 'A', .pressed = true }, "keyDown", 0, "a", "KeyA", "a" },
        { { .virtual_key = 'A', .pressed = true, .shift = true }, "keyDown", 8, "A", "KeyA", "A" },
        { { .virtual_key = '1', .pressed = true, .shift = true }, "keyDown", 8, "!", "Digit1", "!" },
        { { .virtual_key = virtual_key::OEM_2, .pressed = true, .shift = true }, "keyDown", 8, "?", "Slash", "?" },
        { { .virtual_key = virtual_key::RETURN, .pressed = true }, "keyDown", 0, "Enter", "Enter", "\r" },
        { { .virtual_key = virtual_key::SPACE, .pressed = true, .alt = true }, "rawKeyDown", 1, " ", "Space", nullptr },
        { { .virtual_key = virtual_key::F1 + 4, .pressed = true }, "rawKeyDown", 0, "F5", "F5", nullptr },
        { { .virtual_key = virtual_key::CONTROL, .pressed = true, .control = true }, "rawKeyDown", 2, "Control", "ControlLeft", nullptr },
        { { .virtual_key = virtual_key::LWIN, .pressed = true, .meta = true }, "rawKeyDown", 4, "Meta", "MetaLeft", nullptr },
        { { .virtual_key = virtual_key::NUMPAD0 + 7, .pressed = true }, "keyDown", 0, "7", "Numpad7", "7" },
        { { .virtual_key = virtual_key::DELETE_KEY, .pressed = true }, "rawKeyDown", 0, "Delete", "Delete", nullptr },
    };
    for (auto const& test_case : cases) {
        auto const parameters = key_event_parameters(test_case.event);
        // The streamed key names the case that failed.
        EXPECT_EQ(parameters["type"], test_case.type) << test_case.key;
        EXPECT_EQ(parameters["modifiers"], test_case.modifiers) << test_case.key;
        EXPECT_EQ(parameters["key"], test_case.key);
        EXPECT_EQ(parameters["code"], test_case.code);
        EXPECT_EQ(parameters["windowsVirtualKeyCode"], test_case.event.virtual_key);
        // A null text means the parameters must not have a "text" member at all, not even an empty
        // one.
        if (test_case.text)
            EXPECT_EQ(parameters.value("text", ""), test_case.text) << test_case.key;
        else
            EXPECT_FALSE(parameters.contains("text")) << test_case.key;
    }
    // Location is 1 for the shift key and 3 for the keypad's add key.
    EXPECT_EQ(key_event_parameters({ .virtual_key = virtual_key::SHIFT, .pressed = true, .shift = true })["location"], 1);
    EXPECT_EQ(key_event_parameters({ .virtual_key = virtual_key::ADD, .pressed = true })["location"], 3);
}
