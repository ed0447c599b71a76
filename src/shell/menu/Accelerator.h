#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/desktop/MenuTypes.h"

namespace kesto::shell::menu {

// A key with the modifiers held with it: desktop::modifier flags and a virtual-key code.
struct Accelerator {
    uint8_t modifiers { 0 };
    uint16_t key { 0 };
    friend bool operator==(Accelerator const&, Accelerator const&) = default;
};

// Reads "CmdOrCtrl+Shift+S": modifiers and then one key, separated by "+", blanks around
// each token ignored, letters in any case. None when the text is not an accelerator.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// How a menu shows the accelerator after its text: "Ctrl+Shift+S".
std::string accelerator_text(Accelerator const&);

// The accelerator table entry that activates the command with these keys; none for keys
// a table cannot hold (the Windows key has no flag there).
std::optional<desktop::AcceleratorEntry> accelerator_entry(Accelerator const&, uint32_t command_id);

}
