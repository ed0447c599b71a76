#pragma once

#include <functional>
#include <optional>
#include <gtk/gtk.h>
#include <string>
#include <string_view>

#include "shell/desktop/VirtualDesktop.h"

namespace kesto::presenter {

// The label GTK shows for a menu text: "&" marks the access key ("_" in GTK), "&&" is
// one "&", and a "_" of the text stays itself. The shortcut after a tab is left out.
std::string mnemonic_label(std::string_view text);

// The key of the text's access key ("&File": f), as GTK names keys; none without one.
std::optional<guint> access_keyval(std::string_view text);

// Fills the menu shell (a bar or a pop-up) with real items for the model's entries: texts
// with access keys and their shortcuts on the right, enabled, checked, pictures,
// separators and submenus. A chosen item tells its command id; GTK owns the widgets.
using OnChosen = std::function<void(uint32_t command_id)>;
void fill_menu(GtkMenuShell* shell, std::vector<desktop::VirtualDesktop::MenuEntry> const& entries, OnChosen const& on_chosen);

}
