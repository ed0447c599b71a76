/*
 * Tests of the accelerator helpers: parse_accelerator reads text such as "Ctrl+Shift+S" into
 * modifier bits and a virtual key, accelerator_text prints it back with the modifiers in the fixed
 * order Ctrl, Shift, Alt, Windows and with short key names, and accelerator_entry turns it into an
 * accelerator table entry. Each accepted case is parsed, checked and printed again, so one case
 * covers both directions. Texts with unknown names, keys out of range or a modifier without a key
 * give no accelerator.
 */
#include <gtest/gtest.h>

#include "shell/desktop/VirtualKeys.h"
#include "shell/menu/Accelerator.h"

using namespace kesto;
using namespace kesto::desktop;
using kesto::shell::menu::accelerator_entry;
using kesto::shell::menu::accelerator_text;
using kesto::shell::menu::parse_accelerator;

TEST(Accelerator, ReadsModifiersAndKeysAndShowsThemTheWindowsWay)
{
    struct Case {
        char const* text;
        uint8_t modifiers;
        uint16_t key;
        char const* shown;
    };
    // Letters are kept as their upper-case character code; CmdOrCtrl and its other spellings map
    // to CONTROL, Cmd, Command and Super map to WINDOWS, and Option maps to ALT.
    Case const cases[] = {
        // Every modifier name, in any case and order, with blanks around tokens.
        { "CmdOrCtrl+Shift+S", modifier::CONTROL | modifier::SHIFT, 'S', "Ctrl+Shift+S" },
        { "ctrl+s", modifier::CONTROL, 'S', "Ctrl+S" },
        { " Ctrl + Shift +  s ", modifier::CONTROL | modifier::SHIFT, 'S', "Ctrl+Shift+S" },
        { "Control+A", modifier::CONTROL, 'A', "Ctrl+A" },
        { "CmdOrControl+B", modifier::CONTROL, 'B', "Ctrl+B" },
        { "CommandOrCtrl+C", modifier::CONTROL, 'C', "Ctrl+C" },
        { "CommandOrControl+D", modifier::CONTROL, 'D', "Ctrl+D" },
        { "Alt+F4", modifier::ALT, virtual_key::F1 + 3, "Alt+F4" },
        { "Option+Digit5", modifier::ALT, '5', "Alt+5" },
        { "Super+Space", modifier::WINDOWS, virtual_key::SPACE, "Windows+Space" },
        { "Cmd+KeyQ", modifier::WINDOWS, 'Q', "Windows+Q" },
        { "Command+Tab", modifier::WINDOWS, virtual_key::TAB, "Windows+Tab" },
        { "Shift+Alt+Ctrl+Super+KeyQ", modifier::CONTROL | modifier::SHIFT | modifier::ALT | modifier::WINDOWS, 'Q', "Ctrl+Shift+Alt+Windows+Q" },
        // A key alone.
        { "F24", 0, virtual_key::F1 + 23, "F24" },
        { "7", 0, '7', "7" },
        // Punctuation by character and by name.
        { "Ctrl+=", modifier::CONTROL, virtual_key::OEM_PLUS, "Ctrl+=" },
        { "Ctrl+Equal", modifier::CONTROL, virtual_key::OEM_PLUS, "Ctrl+=" },
        { "Ctrl+`", modifier::CONTROL, virtual_key::OEM_3, "Ctrl+`" },
        { "Ctrl+Backquote", modifier::CONTROL, virtual_key::OEM_3, "Ctrl+`" },
        { "Ctrl+\\", modifier::CONTROL, virtual_key::OEM_5, "Ctrl+\\" },
        { "Ctrl+BracketLeft", modifier::CONTROL, virtual_key::OEM_4, "Ctrl+[" },
        { "Ctrl+]", modifier::CONTROL, virtual_key::OEM_6, "Ctrl+]" },
        { "Ctrl+Comma", modifier::CONTROL, virtual_key::OEM_COMMA, "Ctrl+," },
        { "Ctrl+-", modifier::CONTROL, virtual_key::OEM_MINUS, "Ctrl+-" },
        { "Ctrl+Period", modifier::CONTROL, virtual_key::OEM_PERIOD, "Ctrl+." },
        { "Ctrl+Quote", modifier::CONTROL, virtual_key::OEM_7, "Ctrl+'" },
        { "Ctrl+;", modifier::CONTROL, virtual_key::OEM_1, "Ctrl+;" },
        { "Ctrl+Slash", modifier::CONTROL, virtual_key::OEM_2, "Ctrl+/" },
        // Named keys, with the short names a menu shows.
        { "Ctrl+PageDown", modifier::CONTROL, virtual_key::NEXT, "Ctrl+PgDn" },
        { "PageUp", 0, virtual_key::PRIOR, "PgUp" },
        { "Delete", 0, virtual_key::DELETE_KEY, "Del" },
        { "Insert", 0, virtual_key::INSERT, "Ins" },
        { "Escape", 0, virtual_key::ESCAPE, "Esc" },
        { "Esc", 0, virtual_key::ESCAPE, "Esc" },
        { "ArrowUp", 0, virtual_key::UP, "Up" },
        { "Down", 0, virtual_key::DOWN, "Down" },
        { "ArrowLeft", 0, virtual_key::LEFT, "Left" },
        { "Right", 0, virtual_key::RIGHT, "Right" },
        { "Backspace", 0, virtual_key::BACK, "Backspace" },
        { "CapsLock", 0, virtual_key::CAPITAL, "CapsLock" },
        { "Enter", 0, virtual_key::RETURN, "Enter" },
        { "NumpadEnter", 0, virtual_key::RETURN, "Enter" },
        { "End", 0, virtual_key::END, "End" },
        { "Home", 0, virtual_key::HOME, "Home" },
        { "PrintScreen", 0, virtual_key::SNAPSHOT, "PrintScreen" },
        { "ScrollLock", 0, virtual_key::SCROLL, "ScrollLock" },
        { "NumLock", 0, virtual_key::NUMLOCK, "NumLock" },
        { "Num7", 0, virtual_key::NUMPAD0 + 7, "Numpad7" },
        { "Numpad0", 0, virtual_key::NUMPAD0, "Numpad0" },
        { "NumPlus", 0, virtual_key::ADD, "NumpadAdd" },
        { "NumpadAdd", 0, virtual_key::ADD, "NumpadAdd" },
        { "NumDecimal", 0, virtual_key::DECIMAL, "NumpadDecimal" },
        { "NumpadDivide", 0, virtual_key::DIVIDE, "NumpadDivide" },
        { "NumEqual", 0, virtual_key::OEM_NEC_EQUAL, "NumpadEqual" },
        { "NumMultiply", 0, virtual_key::MULTIPLY, "NumpadMultiply" },
        { "NumpadSubtract", 0, virtual_key::SUBTRACT, "NumpadSubtract" },
        { "VolumeUp", 0, virtual_key::VOLUME_UP, "AudioVolumeUp" },
        { "AudioVolumeDown", 0, virtual_key::VOLUME_DOWN, "AudioVolumeDown" },
        { "VolumeMute", 0, virtual_key::VOLUME_MUTE, "AudioVolumeMute" },
    };
    // ASSERT_TRUE stops the test at the first text that fails to parse, since the following lines
    // dereference the result.
    for (auto const& test_case : cases) {
        auto accelerator = parse_accelerator(test_case.text);
        ASSERT_TRUE(accelerator) << test_case.text;
        EXPECT_EQ(accelerator->modifiers, test_case.modifiers) << test_case.text;
        EXPECT_EQ(accelerator->key, test_case.key) << test_case.text;
        // The printed text need not match the input: "Shift+Alt+Ctrl+Super+KeyQ" prints as
        // "Ctrl+Shift+Alt+Windows+Q", and "NumpadEnter" prints as "Enter" because both parse to
        // RETURN.
        EXPECT_EQ(accelerator_text(*accelerator), test_case.shown) << test_case.text;
    }
}

TEST(Accelerator, TextsThatAreNoAcceleratorGiveNone)
{
    // Rejected are misspelt or unknown modifiers, an empty or missing key, a modifier after the
    // key, two keys, KeyAA and Digit10, function keys outside 1 to 24 or written with a leading
    // zero, Num10, a bare Numpad and a letter outside ASCII.
    char const* const texts[] = {
        "Ctrl+Shft+S", // a misspelt modifier
        "",
        "Ctrl",
        "Ctrl+",
        "+S",
        "Ctrl++",
        "S+Ctrl",
        "Ctrl+S+T",
        "Ctrl+KeyAA",
        "Ctrl+Digit10",
        "F0",
        "F25",
        "F01",
        "Num10",
        "Numpad",
        "Ctrl+é",
        "Hyper+S",
    };
    for (auto const* text : texts)
        EXPECT_FALSE(parse_accelerator(text)) << text;
}

TEST(Accelerator, TableEntriesCarryTheModifierFlagsButNotTheWindowsKey)
{
    // The entry carries VIRTUAL_KEY plus CONTROL, SHIFT and ALT for the matching modifiers, and
    // keeps the key and the command id 42.
    auto const entry = accelerator_entry(*parse_accelerator("Ctrl+Shift+Alt+S"), 42);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, (AcceleratorEntry { accelerator_flag::VIRTUAL_KEY | accelerator_flag::CONTROL | accelerator_flag::SHIFT | accelerator_flag::ALT, 'S', 42 }));
    // F5 with no modifier carries VIRTUAL_KEY alone.
    EXPECT_EQ(accelerator_entry(*parse_accelerator("F5"), 7)->flags, accelerator_flag::VIRTUAL_KEY);
    // Any Windows modifier makes accelerator_entry return no entry at all.
    EXPECT_FALSE(accelerator_entry(*parse_accelerator("Super+S"), 42));
}
