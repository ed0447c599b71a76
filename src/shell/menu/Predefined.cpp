/*
 * Maps each predefined kind to its page name, default text and Ctrl editing key through one
 * constant table, and builds the About dialog and its text from optional metadata. Lookups by kind
 * and by name both scan the table row by row. about_dialog fills the dialog's content from
 * about_text and sets the remaining fields to fixed values.
 */
#include "shell/menu/Predefined.h"

#include <algorithm>

namespace kesto::shell::menu {

namespace {

struct PredefinedEntry {
    PredefinedKind kind;
    std::string_view name;
    std::string_view default_text;
    // Zero means the kind has no Ctrl editing shortcut; predefined_editing_key turns it into none.
    char editing_key;
};

// One row per kind, in any order. Names should stay distinct, because predefined_kind returns the
// kind of the first row whose name matches.
constexpr PredefinedEntry s_predefined[] = {
    { PredefinedKind::Separator, "Separator", "", 0 },
    { PredefinedKind::Copy, "Copy", "&Copy", 'C' },
    { PredefinedKind::Cut, "Cut", "Cu&t", 'X' },
    { PredefinedKind::Paste, "Paste", "&Paste", 'V' },
    { PredefinedKind::SelectAll, "SelectAll", "Select &All", 'A' },
    { PredefinedKind::Undo, "Undo", "Undo", 'Z' },
    { PredefinedKind::Redo, "Redo", "Redo", 'Y' },
    { PredefinedKind::Minimize, "Minimize", "&Minimize", 0 },
    { PredefinedKind::Maximize, "Maximize", "Ma&ximize", 0 },
    { PredefinedKind::Fullscreen, "Fullscreen", "Toggle Full Screen", 0 },
    { PredefinedKind::Hide, "Hide", "&Hide", 0 },
    { PredefinedKind::HideOthers, "HideOthers", "Hide Others", 0 },
    { PredefinedKind::ShowAll, "ShowAll", "Show All", 0 },
    { PredefinedKind::CloseWindow, "CloseWindow", "Close", 0 },
    { PredefinedKind::Quit, "Quit", "&Exit", 0 },
    { PredefinedKind::About, "About", "&About", 0 },
    { PredefinedKind::Services, "Services", "Services", 0 },
    { PredefinedKind::BringAllToFront, "BringAllToFront", "Bring All to Front", 0 },
};

PredefinedEntry const& entry(PredefinedKind kind)
{
    // Linear search on the kind field, returning a reference into the constant table.
    return *std::ranges::find(s_predefined, kind, &PredefinedEntry::kind);
}

}

std::string_view predefined_name(PredefinedKind kind)
{
    return entry(kind).name;
}

std::optional<PredefinedKind> predefined_kind(std::string_view name)
{
    // The name must match exactly, letter case included, so "selectall" yields none.
    auto const* found = std::ranges::find(s_predefined, name, &PredefinedEntry::name);
    if (found == std::end(s_predefined))
        return std::nullopt;
    return found->kind;
}

std::string_view predefined_default_text(PredefinedKind kind)
{
    return entry(kind).default_text;
}

std::optional<uint16_t> predefined_editing_key(PredefinedKind kind)
{
    char const key = entry(kind).editing_key;
    if (key == 0)
        return std::nullopt;
    // The char widens to its character code, so 'C' becomes 67.
    return static_cast<uint16_t>(key);
}

// Parts appear in a fixed order and an absent part leaves no line. For example, name "Foo",
// version "2.0" and short version "2" give "Name: Foo\nVersion: 2.0 (2)\n".
std::string about_text(AboutMetadata const& metadata)
{
    std::string text;
    if (metadata.name)
        text += "Name: " + *metadata.name + "\n";
    if (metadata.version) {
        text += "Version: " + *metadata.version;
        // A short version is shown only beside a version; on its own it is dropped.
        if (metadata.short_version)
            text += " (" + *metadata.short_version + ")";
        text += "\n";
    }
    if (metadata.authors) {
        text += "Authors: ";
        for (size_t index = 0; index < metadata.authors->size(); ++index)
            text += (index ? ", " : "") + (*metadata.authors)[index];
        text += "\n";
    }
    if (metadata.license)
        text += "License: " + *metadata.license + "\n";
    if (metadata.website_label || metadata.website) {
        text += "Website: ";
        // With both a label and an address they are joined by a space; with only one, that one
        // stands alone.
        if (metadata.website_label && metadata.website)
            text += *metadata.website_label + " " + *metadata.website;
        else
            text += metadata.website_label ? *metadata.website_label : *metadata.website;
        text += "\n";
    }
    if (metadata.comments)
        text += "\n" + *metadata.comments + "\n";
    if (metadata.copyright)
        text += "\n" + *metadata.copyright + "\n";
    return text;
}

desktop::TaskDialog about_dialog(AboutMetadata const& metadata, desktop::WindowHandle owner)
{
    desktop::TaskDialog dialog;
    // With no name the title is "About " with a trailing space.
    dialog.window_title = "About " + metadata.name.value_or(std::string {});
    dialog.content = about_text(metadata);
    dialog.icon = desktop::TaskDialogIcon::Information;
    dialog.ok_button = true;
    dialog.allow_cancellation = true;
    dialog.owner = owner;
    return dialog;
}

}
