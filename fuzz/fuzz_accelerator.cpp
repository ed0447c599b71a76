// Reads arbitrary text as a menu accelerator ("CmdOrCtrl+Shift+S"), and checks that letter
// case does not change what it reads, and that a read accelerator has a label and, unless
// it holds the Windows key, an accelerator table entry.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "shell/desktop/VirtualKeys.h"
#include "shell/menu/Accelerator.h"

using namespace kesto;
using namespace kesto::shell::menu;
using kesto::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const accelerator = parse_accelerator(input);

    std::string lower(input);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    require(parse_accelerator(lower) == accelerator, "letter case changes the accelerator", input);
    if (!accelerator)
        return 0;

    require(!accelerator_text(*accelerator).empty(), "an accelerator has no label", input);
    bool const windows_key = accelerator->modifiers & desktop::modifier::WINDOWS;
    require(accelerator_entry(*accelerator, 7).has_value() != windows_key, "an accelerator table entry is missing or unexpected", input);
    return 0;
}
