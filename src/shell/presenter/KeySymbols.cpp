/*
 * Maps the model's virtual key codes to X key symbols so that accelerators can be grabbed by key
 * code. Letters, digits, keypad digits and function keys are computed as an offset from a base
 * symbol, and every other supported key is looked up in a fixed table. A key found nowhere yields
 * no symbol.
 */
#include "shell/presenter/KeySymbols.h"

#include <X11/keysym.h>
#include <algorithm>
#include <iterator>
#include <utility>

#include "shell/desktop/VirtualKeys.h"

namespace kesto::presenter {

namespace {

using namespace desktop;

// Pairs each virtual key with its X symbol. The table is searched linearly by its first member, so
// if a virtual key were listed twice, its first entry would win. The keypad operators map to the
// XK_KP_ symbols, not the main keyboard's.
constexpr std::pair<uint16_t, KeySym> s_named_keys[] = {
    { virtual_key::BACK, XK_BackSpace },
    { virtual_key::TAB, XK_Tab },
    { virtual_key::RETURN, XK_Return },
    { virtual_key::CAPITAL, XK_Caps_Lock },
    { virtual_key::ESCAPE, XK_Escape },
    { virtual_key::SPACE, XK_space },
    { virtual_key::PRIOR, XK_Page_Up },
    { virtual_key::NEXT, XK_Page_Down },
    { virtual_key::END, XK_End },
    { virtual_key::HOME, XK_Home },
    { virtual_key::LEFT, XK_Left },
    { virtual_key::UP, XK_Up },
    { virtual_key::RIGHT, XK_Right },
    { virtual_key::DOWN, XK_Down },
    { virtual_key::SNAPSHOT, XK_Print },
    { virtual_key::INSERT, XK_Insert },
    { virtual_key::DELETE_KEY, XK_Delete },
    { virtual_key::MULTIPLY, XK_KP_Multiply },
    { virtual_key::ADD, XK_KP_Add },
    { virtual_key::SUBTRACT, XK_KP_Subtract },
    { virtual_key::DECIMAL, XK_KP_Decimal },
    { virtual_key::DIVIDE, XK_KP_Divide },
    { virtual_key::OEM_NEC_EQUAL, XK_KP_Equal },
    { virtual_key::NUMLOCK, XK_Num_Lock },
    { virtual_key::SCROLL, XK_Scroll_Lock },
    { virtual_key::VOLUME_MUTE, 0x1008FF12 }, // XF86AudioMute
    { virtual_key::VOLUME_DOWN, 0x1008FF11 }, // XF86AudioLowerVolume
    { virtual_key::VOLUME_UP, 0x1008FF13 }, // XF86AudioRaiseVolume
    { virtual_key::OEM_1, XK_semicolon },
    { virtual_key::OEM_PLUS, XK_equal },
    { virtual_key::OEM_COMMA, XK_comma },
    { virtual_key::OEM_MINUS, XK_minus },
    { virtual_key::OEM_PERIOD, XK_period },
    { virtual_key::OEM_2, XK_slash },
    { virtual_key::OEM_3, XK_grave },
    { virtual_key::OEM_4, XK_bracketleft },
    { virtual_key::OEM_5, XK_backslash },
    { virtual_key::OEM_6, XK_bracketright },
    { virtual_key::OEM_7, XK_apostrophe },
};

}

std::optional<KeySym> key_symbol(uint16_t key)
{
    // Virtual keys for letters and digits equal their uppercase ASCII codes. Letters map to the
    // lowercase symbol: 'C' gives XK_a + 2, which is XK_c.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return key >= 'A' ? XK_a + (key - 'A') : XK_0 + (key - '0');
    // Ten keypad digits, both bounds inclusive: NUMPAD0 + 3 gives XK_KP_3.
    if (key >= virtual_key::NUMPAD0 && key <= virtual_key::NUMPAD0 + 9)
        return XK_KP_0 + (key - virtual_key::NUMPAD0);
    // Twenty-four function keys, F1 through F1 + 23. The upper bound here is exclusive, unlike the
    // keypad's.
    if (key >= virtual_key::F1 && key < virtual_key::F1 + 24)
        return XK_F1 + (key - virtual_key::F1);
    auto const* found = std::ranges::find(s_named_keys, key, &std::pair<uint16_t, KeySym>::first);
    // Any key that is neither in a range nor in the table has no symbol.
    if (found == std::end(s_named_keys))
        return std::nullopt;
    return found->second;
}

}
