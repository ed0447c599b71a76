#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Image.h"
#include "shell/menu/Accelerator.h"
#include "shell/menu/Predefined.h"

namespace kesto::shell::menu {

enum class MenuKind {
    Menu,
    Submenu,
    MenuItem,
    Check,
    Icon,
    Predefined,
};

// A named picture of the system's stock; this system shows no picture for it.
struct NativeIcon {
    std::string name;
    friend bool operator==(NativeIcon const&, NativeIcon const&) = default;
};
using MenuIcon = std::variant<NativeIcon, std::shared_ptr<Image const>>;

// What a new menu or item starts with; each kind reads the fields it has.
struct MenuNodeOptions {
    std::optional<std::string> id;
    // None: empty, or for a predefined item its default text.
    std::optional<std::string> text;
    bool enabled { true };
    bool checked { false };
    std::optional<Accelerator> accelerator;
    std::optional<MenuIcon> icon;
    std::optional<PredefinedItem> predefined;
};

// A menu (a bar or a pop-up), a submenu, or an item: plain data shared by the handle
// tables that give it to pages and the menus that hold it. Menus (the class) makes and
// changes them on the main thread and renders them into native menus.
class MenuNode {
public:
    // Frees what only this node holds without a call per level, however deep it goes.
    ~MenuNode();
    MenuNode(MenuNode const&) = delete;
    MenuNode& operator=(MenuNode const&) = delete;

    MenuKind kind() const { return m_kind; }
    bool is_container() const { return m_kind == MenuKind::Menu || m_kind == MenuKind::Submenu; }
    std::string const& id() const { return m_id; }
    // The command id its native menu entries send; 0 for menus.
    uint32_t command_id() const { return m_command_id; }

    std::string const& text() const { return m_text; }
    bool enabled() const { return m_enabled; }
    bool checked() const { return m_checked; }
    std::optional<Accelerator> const& accelerator() const { return m_accelerator; }
    std::optional<MenuIcon> const& icon() const { return m_icon; }
    std::optional<PredefinedItem> const& predefined() const { return m_predefined; }
    std::vector<std::shared_ptr<MenuNode>> const& children() const { return m_children; }

    // Whether the node is this one or lies anywhere below it: a walk up from the node,
    // as long as the way up is.
    bool contains(MenuNode const& node) const;
    // The containers that hold this node, once for every place it has in one.
    std::vector<MenuNode*> const& parents() const { return m_parents; }

private:
    friend class Menus;

    MenuNode(MenuKind kind, std::string id, uint32_t command_id)
        : m_kind(kind)
        , m_id(std::move(id))
        , m_command_id(command_id)
    {
    }

    // Takes one place in the container out of the list of containers.
    void forget_parent(MenuNode const& container);

    MenuKind m_kind;
    std::string m_id;
    uint32_t m_command_id { 0 };
    std::string m_text;
    bool m_enabled { true };
    bool m_checked { false };
    std::optional<Accelerator> m_accelerator;
    std::optional<MenuIcon> m_icon;
    std::optional<PredefinedItem> m_predefined;
    std::vector<std::shared_ptr<MenuNode>> m_children;
    // Not owned: a container takes itself out of its children's lists when it goes.
    std::vector<MenuNode*> m_parents;
};

}
