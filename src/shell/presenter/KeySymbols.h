#pragma once

#include <X11/X.h>
#include <cstdint>
#include <optional>

namespace kesto::presenter {

// The X key symbol of a virtual key, for the keys an accelerator may name; none for the
// others.
std::optional<KeySym> key_symbol(uint16_t virtual_key);

}
