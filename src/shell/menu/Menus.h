#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/Result.h"
#include "shell/desktop/Desktop.h"
#include "shell/menu/MenuNode.h"

namespace kesto::shell {
class Shell;
struct WindowRecord;
}

namespace kesto::shell::menu {

inline constexpr char const* NOT_A_CHILD = "This menu item is not a child of this `Menu` or `Submenu`";

// How many submenus may lie within each other, counted from the outermost one. An insertion
// that would go deeper is refused, so that whatever walks a menu (renderers, the
// presenter, copies) needs no more than this many levels.
inline constexpr size_t MAX_SUBMENU_DEPTH = 64;

// The longest chain of submenus that starts at the node and goes down (0 for an item).
size_t submenu_height(MenuNode const& node);
// The longest chain of submenus that ends at the node and goes up through its containers
// (the node counts when it is a submenu).
size_t submenu_depth(MenuNode const& node);

// The colours of a menu bar in the dark theme.
desktop::MenuBarColors dark_menu_bar_colors();

// The menus of the program: it makes and changes menu nodes, keeps the application menu
// and each window's menu bar, renders them into native menus and accelerator tables, shows
// pop-ups, and turns activations (clicks, accelerators, pop-up choices) into item actions
// and menu events. Main thread only.
class Menus {
public:
    explicit Menus(Shell& shell);
    ~Menus();

    Menus(Menus const&) = delete;
    Menus& operator=(Menus const&) = delete;

    // Hears every activation with the id of the activated item, after a check item has
    // flipped and a predefined item has acted.
    using EventHandler = std::function<void(std::string const& id)>;
    void set_event_handler(EventHandler handler) { m_event_handler = std::move(handler); }

    // The id counter grows for every node made, with or without an id of its own.
    Result<std::shared_ptr<MenuNode>> create(MenuKind kind, MenuNodeOptions options);

    // Inserts the items at the position, in order. Fails without change when an item is a
    // menu, would hold the container itself, or would nest submenus deeper than
    // MAX_SUBMENU_DEPTH.
    Result<void> insert(MenuNode& container, size_t position, std::vector<std::shared_ptr<MenuNode>> const& items);
    Result<void> remove(MenuNode& container, MenuNode const& child);
    // The child taken out, or null when there is none at that position.
    std::shared_ptr<MenuNode> remove_at(MenuNode& container, size_t position);

    void set_text(MenuNode&, std::string text);
    void set_enabled(MenuNode&, bool enabled);
    void set_checked(MenuNode&, bool checked);
    void set_accelerator(MenuNode&, std::optional<Accelerator> accelerator);
    // An image that cannot become a picture (its pixels do not fill it) is refused.
    Result<void> set_icon(MenuNode&, std::optional<MenuIcon> icon);

    // The application menu is the bar of every window without a menu of its own, now and
    // later. Returns the previous application menu, if any.
    std::shared_ptr<MenuNode> set_app_menu(std::shared_ptr<MenuNode> menu);
    std::shared_ptr<MenuNode> app_menu() const { return m_app_menu; }
    // Returns the window's previous menu, if any; nothing changes when there is no such
    // window.
    std::shared_ptr<MenuNode> set_window_menu(std::string const& window_label, std::shared_ptr<MenuNode> menu);
    std::shared_ptr<MenuNode> window_menu(std::string const& window_label) const;

    // Shows the menu as a pop-up over the window at a desktop point, brought to the front
    // first; a chosen item is activated. Returns once the pop-up has closed.
    void popup(MenuNode const& menu, std::string const& window_label, desktop::Point screen_point);

    // ^ Called by the shell.
    void window_created(WindowRecord& window);
    void window_destroyed(std::string const& window_label);
    void theme_changed(WindowRecord& window);
    void command(WindowRecord& window, uint32_t command_id);

    // The node whose native entries send this command id.
    std::shared_ptr<MenuNode> node_for_command(uint32_t command_id) const;

private:
    // The native menus that show each container of a bar, one for every place it has
    // there: a change to a container reaches exactly the native menus that show it.
    using ShownContainers = std::unordered_map<MenuNode const*, std::vector<desktop::MenuHandle>>;

    struct WindowMenu {
        std::shared_ptr<MenuNode> menu;
        desktop::MenuHandle bar { desktop::NO_MENU };
        desktop::AcceleratorTableHandle accelerators { desktop::NO_ACCELERATOR_TABLE };
        ShownContainers shown;
    };

    Result<uint32_t> allocate_command_id();
    void attach(WindowRecord& window, std::shared_ptr<MenuNode> menu);
    void render_accelerators(WindowRecord& window, WindowMenu& entry);
    // Fills an empty native menu with the container's children; `shown` (none for a
    // pop-up) learns where each container went.
    void render(desktop::MenuHandle target, MenuNode const& container, ShownContainers* shown);
    // The native entry of a child, with the native menu of a submenu made and filled.
    desktop::MenuItemInfo native_item(MenuNode const& child, ShownContainers* shown);
    // Destroys a native menu made for the container and forgets it and those within it.
    void discard(desktop::MenuHandle native, MenuNode const& container, ShownContainers* shown);

    // What a change is: the native menus that show the container or the item follow it.
    enum class Accelerators {
        Unchanged,
        Changed,
    };
    // Applies a change of the container's children to every native menu that shows it.
    using ChildrenChange = std::function<void(desktop::MenuHandle native, ShownContainers& shown)>;
    void change_children(MenuNode const& container, bool accelerated, ChildrenChange const& change);
    void inserted(MenuNode const& container, size_t position, std::vector<std::shared_ptr<MenuNode>> const& items);
    void removed(MenuNode const& container, size_t position, MenuNode const& child);
    void changed(MenuNode const& node, Accelerators accelerators = Accelerators::Unchanged);
    // Draws a bar whose own items changed, and makes its accelerator table anew when
    // shortcuts came or went.
    void refresh(std::string const& window_label, WindowMenu& entry, bool bar_changed, Accelerators accelerators);
    void apply_colors(WindowRecord& window);
    void activate(WindowRecord& window, uint32_t command_id);
    void perform(WindowRecord& window, PredefinedItem const& item);
    void show_about(AboutMetadata const& metadata, desktop::WindowHandle owner);

    Shell& m_shell;
    desktop::Desktop& m_desktop;
    EventHandler m_event_handler;
    std::shared_ptr<MenuNode> m_app_menu;
    std::map<std::string, WindowMenu> m_window_menus;
    std::map<uint32_t, std::weak_ptr<MenuNode>> m_commands;
    uint32_t m_next_command_id { 1 };
    // The About dialogs run on threads of their own, so that the loop keeps turning.
    struct DialogThread {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::vector<DialogThread> m_dialog_threads;
};

}
