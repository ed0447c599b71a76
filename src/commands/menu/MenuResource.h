#pragma once

#include <memory>

#include "commands/resources/HandleTable.h"
#include "shell/menu/MenuNode.h"

namespace kesto::commands::menu {

// A menu or item held for a page. The node is shared with the menus that hold it, so
// closing the handle only drops the page's hold.
class MenuResource final : public resources::Resource {
public:
    explicit MenuResource(std::shared_ptr<shell::menu::MenuNode> node)
        : m_node(std::move(node))
    {
    }

    std::shared_ptr<shell::menu::MenuNode> const& node() const { return m_node; }
    void const* identity() const override { return m_node.get(); }

private:
    std::shared_ptr<shell::menu::MenuNode> m_node;
};

}
