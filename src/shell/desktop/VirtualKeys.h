#pragma once

#include <cstdint>

namespace kesto::desktop {

// Virtual-key codes, with the values the Windows documentation gives. Letters and digits
// are their upper-case ASCII codes ('A' to 'Z', '0' to '9').
namespace virtual_key {
inline constexpr uint16_t BACK = 0x08;
inline constexpr uint16_t TAB = 0x09;
inline constexpr uint16_t RETURN = 0x0D;
inline constexpr uint16_t SHIFT = 0x10;
inline constexpr uint16_t CONTROL = 0x11;
inline constexpr uint16_t MENU = 0x12; // Alt
inline constexpr uint16_t CAPITAL = 0x14;
inline constexpr uint16_t ESCAPE = 0x1B;
inline constexpr uint16_t SPACE = 0x20;
inline constexpr uint16_t PRIOR = 0x21; // Page Up
inline constexpr uint16_t NEXT = 0x22; // Page Down
inline constexpr uint16_t END = 0x23;
inline constexpr uint16_t HOME = 0x24;
inline constexpr uint16_t LEFT = 0x25;
inline constexpr uint16_t UP = 0x26;
inline constexpr uint16_t RIGHT = 0x27;
inline constexpr uint16_t DOWN = 0x28;
inline constexpr uint16_t SNAPSHOT = 0x2C; // Print Screen
inline constexpr uint16_t INSERT = 0x2D;
inline constexpr uint16_t DELETE_KEY = 0x2E;
inline constexpr uint16_t LWIN = 0x5B;
inline constexpr uint16_t NUMPAD0 = 0x60;
inline constexpr uint16_t MULTIPLY = 0x6A;
inline constexpr uint16_t ADD = 0x6B;
inline constexpr uint16_t SUBTRACT = 0x6D;
inline constexpr uint16_t DECIMAL = 0x6E;
inline constexpr uint16_t DIVIDE = 0x6F;
inline constexpr uint16_t F1 = 0x70;
inline constexpr uint16_t NUMLOCK = 0x90;
inline constexpr uint16_t OEM_NEC_EQUAL = 0x92; // '=' on the keypad
inline constexpr uint16_t SCROLL = 0x91;
inline constexpr uint16_t VOLUME_MUTE = 0xAD;
inline constexpr uint16_t VOLUME_DOWN = 0xAE;
inline constexpr uint16_t VOLUME_UP = 0xAF;
inline constexpr uint16_t OEM_1 = 0xBA; // ;
inline constexpr uint16_t OEM_PLUS = 0xBB; // =
inline constexpr uint16_t OEM_COMMA = 0xBC;
inline constexpr uint16_t OEM_MINUS = 0xBD;
inline constexpr uint16_t OEM_PERIOD = 0xBE;
inline constexpr uint16_t OEM_2 = 0xBF; // /
inline constexpr uint16_t OEM_3 = 0xC0; // `
inline constexpr uint16_t OEM_4 = 0xDB; // [
inline constexpr uint16_t OEM_5 = 0xDC; // backslash
inline constexpr uint16_t OEM_6 = 0xDD; // ]
inline constexpr uint16_t OEM_7 = 0xDE; // '
}

// Modifier keys held with a key, as one set of flags.
namespace modifier {
inline constexpr uint8_t NONE = 0;
inline constexpr uint8_t CONTROL = 0x01;
inline constexpr uint8_t SHIFT = 0x02;
inline constexpr uint8_t ALT = 0x04;
inline constexpr uint8_t WINDOWS = 0x08;
}

// One keyboard input of a synthetic key stroke (SendInput).
struct KeyInput {
    uint16_t virtual_key { 0 };
    bool key_up { false };
    friend bool operator==(KeyInput const&, KeyInput const&) = default;
};

}
