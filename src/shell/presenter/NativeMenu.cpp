/*
 * Builds GTK menus from the model's menu entries and turns the model's menu text into GTK labels.
 * An '&' marks the access key, and text after a tab becomes a right-aligned shortcut. fill_menu
 * and make_submenu recurse through make_menu_item, so a whole tree is built in one pass. Each leaf
 * item owns a heap Chosen record that is freed with its signal closure. When a MenuShells map is
 * given, each submenu is entered under its handle, and its destroy handler takes it out again.
 */
#include "shell/presenter/NativeMenu.h"

#include "shell/presenter/Pixbufs.h"

namespace kesto::presenter {

using namespace desktop;

namespace {

constexpr int ICON_SIZE = 16;

// The shortcut is everything after the first tab: "&Open\tCtrl+O" gives "Ctrl+O". Text without a
// tab gives an empty view, and then no shortcut label is made.
std::string_view shortcut_of(std::string_view text)
{
    auto const tab = text.find('\t');
    return tab == std::string_view::npos ? std::string_view {} : text.substr(tab + 1);
}

GtkWidget* item_content(MenuItemInfo const& info)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // The picture is shown only when it has area and its layout checks out, as pixbuf_of needs. It
    // is scaled to ICON_SIZE square whatever its proportions.
    if (info.bitmap && info.bitmap->width() > 0 && info.bitmap->height() > 0 && info.bitmap->check_layout()) {
        GdkPixbuf* pixbuf = pixbuf_of(*info.bitmap);
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, ICON_SIZE, ICON_SIZE, GDK_INTERP_BILINEAR);
        gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(scaled), FALSE, FALSE, 0);
        // The image widget holds its own reference to the scaled pixbuf, so both local references
        // are dropped here.
        g_object_unref(scaled);
        g_object_unref(pixbuf);
    }
    GtkWidget* label = gtk_label_new_with_mnemonic(mnemonic_label(info.text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    if (auto const shortcut = shortcut_of(info.text); !shortcut.empty()) {
        GtkWidget* shown = gtk_label_new(std::string(shortcut).c_str());
        // The style class lets the theme draw this label as it draws GTK's own accelerator labels.
        gtk_style_context_add_class(gtk_widget_get_style_context(shown), "accelerator");
        gtk_box_pack_end(GTK_BOX(box), shown, FALSE, FALSE, 0);
    }
    return box;
}

// Owned by the activate handler's closure and deleted with it, so the callback and the id live as
// long as the item's connection.
struct Chosen {
    OnChosen on_chosen;
    uint32_t command_id;
};

void on_activate(GtkMenuItem*, gpointer data)
{
    auto const& chosen = *static_cast<Chosen*>(data);
    chosen.on_chosen(chosen.command_id);
}

struct ShownShell {
    MenuShells* shells;
    MenuHandle handle;
};

// Erases the entry only while it still points at this widget. The same handle may already map to a
// newer real menu, whose entry must stay.
void on_shell_destroyed(GtkWidget* widget, gpointer data)
{
    auto const& shown = *static_cast<ShownShell*>(data);
    if (auto it = shown.shells->find(shown.handle); it != shown.shells->end() && it->second == widget)
        shown.shells->erase(it);
}

}

std::string mnemonic_label(std::string_view text)
{
    // Only the part before the tab becomes the label. "Save &As\tCtrl+S" becomes "Save _As", "A &&
    // B" becomes "A & B", and "my_file" becomes "my__file", so GTK shows the underscore instead of
    // taking it as a mnemonic.
    text = text.substr(0, text.find('\t'));
    std::string label;
    for (size_t index = 0; index < text.size(); ++index) {
        char const character = text[index];
        if (character == '&' && index + 1 < text.size() && text[index + 1] == '&') {
            label += '&';
            ++index;
        } else if (character == '&') {
            label += '_';
        } else if (character == '_') {
            label += "__";
        } else {
            label += character;
        }
    }
    return label;
}

std::optional<guint> access_keyval(std::string_view text)
{
    text = text.substr(0, text.find('\t'));
    // The loop stops one character short of the end, so a trailing '&' names no key. "A&&B&c"
    // skips the doubled pair and yields the keyval of 'c'.
    for (size_t index = 0; index + 1 < text.size(); ++index) {
        if (text[index] != '&')
            continue;
        if (text[index + 1] == '&') {
            ++index;
            continue;
        }
        std::string const rest(text.substr(index + 1));
        // The rest is validated as UTF-8 before its first character is decoded, so a multi-byte
        // access key works and malformed text gives none. The character is lowercased before it
        // becomes a keyval.
        if (!g_utf8_validate(rest.c_str(), -1, nullptr))
            return std::nullopt;
        return gdk_unicode_to_keyval(g_unichar_tolower(g_utf8_get_char(rest.c_str())));
    }
    return std::nullopt;
}

GtkWidget* make_submenu(MenuHandle menu, std::vector<VirtualDesktop::MenuEntry> const& entries, OnChosen const& on_chosen, MenuShells* shells)
{
    GtkWidget* submenu = gtk_menu_new();
    // The destroy handler keeps the map from holding a destroyed widget; its ShownShell record is
    // deleted along with the closure.
    if (shells) {
        (*shells)[menu] = submenu;
        g_signal_connect_data(submenu, "destroy", G_CALLBACK(on_shell_destroyed), new ShownShell { shells, menu },
            [](gpointer data, GClosure*) { delete static_cast<ShownShell*>(data); }, GConnectFlags {});
    }
    fill_menu(GTK_MENU_SHELL(submenu), entries, on_chosen, shells);
    return submenu;
}

GtkWidget* make_menu_item(VirtualDesktop::MenuEntry const& entry, OnChosen const& on_chosen, MenuShells* shells)
{
    auto const& info = entry.info;
    GtkWidget* item = nullptr;
    if (info.type == MenuItemType::Separator) {
        item = gtk_separator_menu_item_new();
    } else {
        // An item shows a check mark only while checked, as the model's items do.
        item = info.checked ? gtk_check_menu_item_new() : gtk_menu_item_new();
        if (info.checked)
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        gtk_container_add(GTK_CONTAINER(item), item_content(info));
        gtk_widget_set_sensitive(item, info.enabled);
        // An item that opens a submenu gets no activate handler, so only leaf items report a
        // command id.
        if (info.submenu != NO_MENU) {
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), make_submenu(info.submenu, entry.submenu, on_chosen, shells));
        } else {
            g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new Chosen { on_chosen, info.command_id },
                [](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); }, GConnectFlags {});
        }
    }
    // The item's box, image and labels are all created hidden, so show_all is needed to make the
    // whole item visible.
    gtk_widget_show_all(item);
    return item;
}

void fill_menu(GtkMenuShell* shell, std::vector<VirtualDesktop::MenuEntry> const& entries, OnChosen const& on_chosen, MenuShells* shells)
{
    for (auto const& entry : entries)
        gtk_menu_shell_append(shell, make_menu_item(entry, on_chosen, shells));
}

}
