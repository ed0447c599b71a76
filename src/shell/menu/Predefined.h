#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Image.h"
#include "shell/desktop/Desktop.h"

namespace kesto::shell::menu {

// Items with a built-in action.
enum class PredefinedKind {
    Separator,
    Copy,
    Cut,
    Paste,
    SelectAll,
    Undo,
    Redo,
    Minimize,
    Maximize,
    Fullscreen,
    Hide,
    HideOthers,
    ShowAll,
    CloseWindow,
    Quit,
    About,
    Services,
    BringAllToFront,
};

// What the About dialog tells; every part is optional.
struct AboutMetadata {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> short_version;
    std::optional<std::vector<std::string>> authors;
    std::optional<std::string> comments;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> website;
    std::optional<std::string> website_label;
    std::optional<std::string> credits;
    std::shared_ptr<Image const> icon;
};

struct PredefinedItem {
    PredefinedKind kind { PredefinedKind::Separator };
    // About only.
    std::optional<AboutMetadata> about;
};

// The name a page uses for the kind ("SelectAll"), and back.
std::string_view predefined_name(PredefinedKind);
std::optional<PredefinedKind> predefined_kind(std::string_view name);
// The text the item shows when the page gives none ("&Copy"); empty for a separator.
std::string_view predefined_default_text(PredefinedKind);

// The letter sent with Ctrl for the editing items (Copy: 'C'), none for the others.
std::optional<uint16_t> predefined_editing_key(PredefinedKind);

// The About dialog: "About " and the name as title, the present parts as lines.
desktop::TaskDialog about_dialog(AboutMetadata const&, desktop::WindowHandle owner);
std::string about_text(AboutMetadata const&);

}
