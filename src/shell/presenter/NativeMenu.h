#pragma once

#include <functional>
#include <optional>
#include <gtk/gtk.h>
#include <string>
#include <string_view>
#include <unordered_map>

#include "shell/desktop/VirtualDesktop.h"

namespace kesto::presenter {

// The label GTK shows for a menu text: "&" marks the access key ("_" in GTK), "&&" is
// one "&", and a "_" of the text stays itself. The shortcut after a tab is left out.
std::string mnemonic_label(std::string_view text);

// The key of the text's access key ("&File": f), as GTK names keys; none without one.
std::optional<guint> access_keyval(std::string_view text);

// The real menus that show the model's native menus, by handle. A real menu leaves the
// map when GTK destroys it (with the item that opens it).
using MenuShells = std::unordered_map<desktop::MenuHandle, GtkWidget*>;

// Fills the menu shell (a bar or a pop-up) with real items for the model's entries: texts
// with access keys and their shortcuts on the right, enabled, checked, pictures,
// separators and submenus. A chosen item tells its command id; GTK owns the widgets.
// The submenus made are entered in `shells` when given. The model's menus nest no deeper
// than its limit, and so does this.
using OnChosen = std::function<void(uint32_t command_id)>;
void fill_menu(GtkMenuShell* shell, std::vector<desktop::VirtualDesktop::MenuEntry> const& entries, OnChosen const& on_chosen, MenuShells* shells = nullptr);
// The real menu of a submenu, filled, and entered in `shells` when given.
GtkWidget* make_submenu(desktop::MenuHandle menu, std::vector<desktop::VirtualDesktop::MenuEntry> const& entries, OnChosen const& on_chosen, MenuShells* shells);
// One real item for one entry, as fill_menu makes them.
GtkWidget* make_menu_item(desktop::VirtualDesktop::MenuEntry const& entry, OnChosen const& on_chosen, MenuShells* shells);

}
