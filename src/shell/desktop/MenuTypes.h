#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kesto {
class Image;
}

namespace kesto::desktop {

using MenuHandle = uint64_t;
inline constexpr MenuHandle NO_MENU = 0;
using AcceleratorTableHandle = uint64_t;
inline constexpr AcceleratorTableHandle NO_ACCELERATOR_TABLE = 0;

enum class MenuItemType {
    String,
    Separator,
};

// One entry of a native menu, as the system stores it (MENUITEMINFO): the command id that
// a click sends, the text ("&" marks the access key, a tab separates the shortcut shown on
// the right), the state, the submenu it opens and its picture.
struct MenuItemInfo {
    MenuItemType type { MenuItemType::String };
    uint32_t command_id { 0 };
    std::string text;
    bool enabled { true };
    bool checked { false };
    MenuHandle submenu { NO_MENU };
    std::shared_ptr<Image const> bitmap;
    friend bool operator==(MenuItemInfo const&, MenuItemInfo const&) = default;
};

// Accelerator table entries (ACCEL): the flags say which modifiers must be held.
namespace accelerator_flag {
inline constexpr uint8_t VIRTUAL_KEY = 0x01;
inline constexpr uint8_t SHIFT = 0x04;
inline constexpr uint8_t CONTROL = 0x08;
inline constexpr uint8_t ALT = 0x10;
}

struct AcceleratorEntry {
    uint8_t flags { accelerator_flag::VIRTUAL_KEY };
    uint16_t key { 0 };
    uint32_t command_id { 0 };
    friend bool operator==(AcceleratorEntry const&, AcceleratorEntry const&) = default;
};

struct Rgb {
    uint8_t red { 0 };
    uint8_t green { 0 };
    uint8_t blue { 0 };
    friend bool operator==(Rgb const&, Rgb const&) = default;
};

// How a window paints its menu bar when the system's light bar does not fit (the dark
// theme): the bar, the item under the pointer or opened, the texts and the one-pixel line
// under the bar.
struct MenuBarColors {
    Rgb background;
    Rgb hot_background;
    Rgb text;
    Rgb disabled_text;
    Rgb bottom_line;
    friend bool operator==(MenuBarColors const&, MenuBarColors const&) = default;
};

}
