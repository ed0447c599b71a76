/*
 * Keeps a tree of MenuNode objects and mirrors it into native menus, one bar per window plus
 * short-lived pop-ups. create gives each non-Menu node a command id and records it weakly in
 * m_commands; insert, remove and the setters change the tree and then call inserted, removed or
 * changed, which look up in each WindowMenu's `shown` map the native menus a container appears in
 * and patch them in place. refresh then rebuilds the window's accelerator table and redraws the
 * bar when needed. attach renders a whole menu into a bar and refills `shown`, and commands from
 * bars, accelerators or pop-ups come back through activate, which toggles checks, runs predefined
 * actions and reports the node's id.
 */
#include "shell/menu/Menus.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "shell/Shell.h"

namespace kesto::shell::menu {

namespace {

// Command ids travel in 16 bits of a command message.
constexpr uint32_t LAST_COMMAND_ID = 0xFFFF;

// Shared by every Menus; a node made without an id is named by the decimal text of the next value,
// so the first such node is "1000".
std::atomic<uint64_t> s_next_id { 1000 };

}

namespace {

// The longest chain of submenus from the node along `next` (children or containers), with
// the chains of the nodes met on the way kept, so that a node shared by many places is
// walked once. An explicit stack: no call per level.
template<typename Next>
size_t longest_submenu_chain(MenuNode const& start, Next next)
{
    // For each finished node, the number of Submenu nodes on the longest chain that starts at it
    // and follows `next`.
    std::unordered_map<MenuNode const*, size_t> chains;
    // The flag tells whether the node's neighbours have been pushed; a node is finished on its
    // second visit, when every neighbour above it on the stack is done.
    std::vector<std::pair<MenuNode const*, bool>> stack { { &start, false } };
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        // A node reached by two paths can sit on the stack twice; the later copy finds it finished
        // and is dropped.
        if (chains.contains(node)) {
            stack.pop_back();
            continue;
        }
        if (!expanded) {
            stack.back().second = true;
            for (MenuNode const* neighbour : next(*node)) {
                if (!chains.contains(neighbour))
                    stack.emplace_back(neighbour, false);
            }
            continue;
        }
        stack.pop_back();
        size_t longest = 0;
        for (MenuNode const* neighbour : next(*node))
            longest = std::max(longest, chains[neighbour]);
        // Example: a Submenu holding a Submenu holding a plain item gives 0 for the item, 1 for
        // the inner and 2 for the outer.
        chains[node] = longest + (node->kind() == MenuKind::Submenu ? 1 : 0);
    }
    return chains[&start];
}

}

void MenuNode::forget_parent(MenuNode const& container)
{
    // Only one entry goes, so a node placed twice in the same container keeps its other place.
    auto it = std::ranges::find(m_parents, &container);
    if (it != m_parents.end())
        m_parents.erase(it);
}

MenuNode::~MenuNode()
{
    // Children held by nothing else are emptied before they go, so that freeing a long
    // chain takes no call per level.
    std::vector<std::shared_ptr<MenuNode>> pending;
    // The child is moved out, leaving an empty slot that clear() drops; its parent link is taken
    // out first because the container is going away.
    auto const release_children = [&](MenuNode& container) {
        for (auto& child : container.m_children) {
            child->forget_parent(container);
            pending.push_back(std::move(child));
        }
        container.m_children.clear();
    };
    release_children(*this);
    while (!pending.empty()) {
        auto node = std::move(pending.back());
        pending.pop_back();
        // A count of one means only `pending` holds it, so its children are taken out here and it
        // is freed at the end of the iteration with none left, and its own destructor does no
        // deeper work; a node held elsewhere keeps its children.
        if (node.use_count() == 1)
            release_children(*node);
    }
}

bool MenuNode::contains(MenuNode const& node) const
{
    // A container met through several children is walked up once.
    std::unordered_set<MenuNode const*> seen;
    std::vector<MenuNode const*> pending { &node };
    while (!pending.empty()) {
        MenuNode const* current = pending.back();
        pending.pop_back();
        if (current == this)
            return true;
        if (!seen.insert(current).second)
            continue;
        pending.insert(pending.end(), current->m_parents.begin(), current->m_parents.end());
    }
    return false;
}

size_t submenu_height(MenuNode const& node)
{
    // A childless node needs no walk: it counts only itself, when it is a Submenu.
    if (node.children().empty())
        return node.kind() == MenuKind::Submenu ? 1 : 0;
    return longest_submenu_chain(node, [](MenuNode const& current) {
        std::vector<MenuNode const*> children;
        children.reserve(current.children().size());
        for (auto const& child : current.children())
            children.push_back(child.get());
        return children;
    });
}

size_t submenu_depth(MenuNode const& node)
{
    // Follows the containers upward; a Submenu inside a Submenu of a bar gives 2, the bar itself
    // 0.
    return longest_submenu_chain(node, [](MenuNode const& current) {
        return std::vector<MenuNode const*>(current.parents().begin(), current.parents().end());
    });
}

desktop::MenuBarColors dark_menu_bar_colors()
{
    desktop::Rgb const background { 43, 43, 43 };
    return {
        .background = background,
        .hot_background = { 65, 65, 65 },
        .text = { 255, 255, 255 },
        .disabled_text = { 109, 109, 109 },
        // The system draws a light line under the bar; it is painted over in the bar's colour.
        .bottom_line = background,
    };
}

Menus::Menus(Shell& shell)
    : m_shell(shell)
    , m_desktop(shell.desktop())
{
}

Menus::~Menus()
{
    // The jthreads join: an About dialog still open keeps the program until it is closed.
    m_dialog_threads.clear();
}

Result<uint32_t> Menus::allocate_command_id()
{
    // Ids of items that are gone are used again once the counter comes round.
    for (uint32_t tried = 0; tried < LAST_COMMAND_ID; ++tried) {
        uint32_t const candidate = m_next_command_id;
        // Ids wrap from 0xFFFF to 1, so 0, which menus and submenu entries use, is never handed
        // out.
        m_next_command_id = candidate == LAST_COMMAND_ID ? 1 : candidate + 1;
        auto it = m_commands.find(candidate);
        // The map holds weak references, so an id whose item is gone is free; create overwrites
        // its stale entry.
        if (it == m_commands.end() || it->second.expired())
            return candidate;
    }
    // Reached only after each of the 0xFFFF ids was tried once and all belong to live items.
    return failure("no command id is free for another menu item");
}

Result<std::shared_ptr<MenuNode>> Menus::create(MenuKind kind, MenuNodeOptions options)
{
    // The image is checked before any id is taken, so a bad icon leaves the id counter unchanged.
    if (options.icon) {
        if (auto const* image = std::get_if<std::shared_ptr<Image const>>(&*options.icon); image && *image) {
            if (auto layout = (*image)->check_layout(); !layout)
                return std::unexpected(layout.error());
        }
    }
    uint32_t command_id = 0;
    if (kind != MenuKind::Menu) {
        auto allocated = allocate_command_id();
        if (!allocated)
            return std::unexpected(allocated.error());
        command_id = *allocated;
    }
    // Only a node that is made takes a number: a failed creation leaves the counter alone.
    uint64_t const counter = s_next_id.fetch_add(1);
    // The constructor is private to Menus, so the node is made with new rather than make_shared.
    auto node = std::shared_ptr<MenuNode>(new MenuNode(kind, options.id.value_or(std::to_string(counter)), command_id));
    node->m_text = options.text.value_or(std::string {});
    node->m_enabled = options.enabled;
    // Each kind keeps only the options it has: checked for Check, accelerators for plain, Check
    // and Icon items, icons for Icon items and submenus.
    node->m_checked = kind == MenuKind::Check && options.checked;
    if (kind == MenuKind::MenuItem || kind == MenuKind::Check || kind == MenuKind::Icon)
        node->m_accelerator = options.accelerator;
    if (kind == MenuKind::Icon || kind == MenuKind::Submenu)
        node->m_icon = std::move(options.icon);
    if (kind == MenuKind::Predefined) {
        node->m_predefined = options.predefined.value_or(PredefinedItem {});
        // A predefined item is always enabled, whatever the options said.
        node->m_enabled = true;
        if (!options.text)
            node->m_text = std::string(predefined_default_text(node->m_predefined->kind));
    }
    // Registered last, when nothing can fail any more; menus have no id and are not registered.
    if (command_id != 0)
        m_commands[command_id] = node;
    return node;
}

Result<void> Menus::insert(MenuNode& container, size_t position, std::vector<std::shared_ptr<MenuNode>> const& items)
{
    if (!container.is_container())
        return failure("only a `Menu` or `Submenu` holds items");
    std::optional<size_t> depth;
    // Every item is checked before anything changes, so a refused item leaves the container as it
    // was.
    for (auto const& item : items) {
        if (item->kind() == MenuKind::Menu)
            return failure("a `Menu` cannot be an item of another menu");
        // A submenu holding its own parent would open into itself without end.
        if (item->contains(container))
            return failure("a `Submenu` cannot be an item of itself or of its own submenus");
        if (item->kind() != MenuKind::Submenu)
            continue;
        // The container's depth is walked once, and only if a Submenu is among the items.
        if (!depth)
            depth = submenu_depth(container);
        // Example: a Submenu inside the bar has depth 1; an item Submenu holding another Submenu
        // has height 2, so it would reach 3.
        if (size_t const reached = *depth + submenu_height(*item); reached > MAX_SUBMENU_DEPTH)
            return failure("submenus nest at most " + std::to_string(MAX_SUBMENU_DEPTH) + " levels deep; this item would make " + std::to_string(reached));
    }
    // A position past the end appends.
    position = std::min(position, container.m_children.size());
    container.m_children.insert(container.m_children.begin() + static_cast<ptrdiff_t>(position), items.begin(), items.end());
    // One entry per placement: the same item inserted twice into one container is listed twice.
    for (auto const& item : items)
        item->m_parents.push_back(&container);
    inserted(container, position, items);
    return {};
}

Result<void> Menus::remove(MenuNode& container, MenuNode const& child)
{
    auto& children = container.m_children;
    // Takes the first place the child has in the container.
    auto it = std::ranges::find_if(children, [&](auto const& candidate) { return candidate.get() == &child; });
    if (it == children.end())
        return failure(NOT_A_CHILD);
    // The copy keeps the child alive after the erase for forget_parent and the native update.
    auto const taken = *it;
    size_t const position = static_cast<size_t>(it - children.begin());
    children.erase(it);
    taken->forget_parent(container);
    removed(container, position, *taken);
    return {};
}

std::shared_ptr<MenuNode> Menus::remove_at(MenuNode& container, size_t position)
{
    auto& children = container.m_children;
    // An out-of-range position changes nothing and gives null.
    if (position >= children.size())
        return nullptr;
    auto child = children[position];
    children.erase(children.begin() + static_cast<ptrdiff_t>(position));
    child->forget_parent(container);
    removed(container, position, *child);
    return child;
}

void Menus::set_text(MenuNode& node, std::string text)
{
    node.m_text = std::move(text);
    changed(node);
}

void Menus::set_enabled(MenuNode& node, bool enabled)
{
    node.m_enabled = enabled;
    changed(node);
}

void Menus::set_checked(MenuNode& node, bool checked)
{
    node.m_checked = checked;
    changed(node);
}

void Menus::set_accelerator(MenuNode& node, std::optional<Accelerator> accelerator)
{
    node.m_accelerator = accelerator;
    // Only the accelerator setter asks for the window's accelerator table to be rebuilt.
    changed(node, Accelerators::Changed);
}

Result<void> Menus::set_icon(MenuNode& node, std::optional<MenuIcon> icon)
{
    if (icon) {
        if (auto const* image = std::get_if<std::shared_ptr<Image const>>(&*icon); image && *image) {
            if (auto layout = (*image)->check_layout(); !layout)
                return layout;
        }
    }
    node.m_icon = std::move(icon);
    changed(node);
    return {};
}

std::shared_ptr<MenuNode> Menus::set_app_menu(std::shared_ptr<MenuNode> menu)
{
    // Windows with their own menu, one other than the previous app menu, keep it; the rest show
    // the new one. A null menu attaches nothing.
    auto previous = std::exchange(m_app_menu, menu);
    for (auto const& label : m_shell.window_labels()) {
        auto* window = m_shell.window(label);
        if (!window)
            continue;
        auto it = m_window_menus.find(label);
        bool const has_own_menu = it != m_window_menus.end() && it->second.menu && it->second.menu != previous;
        if (!has_own_menu && menu)
            attach(*window, menu);
    }
    return previous;
}

std::shared_ptr<MenuNode> Menus::set_window_menu(std::string const& window_label, std::shared_ptr<MenuNode> menu)
{
    auto* window = m_shell.window(window_label);
    if (!window)
        return nullptr;
    // Null when the window had no menu set.
    auto previous = window_menu(window_label);
    attach(*window, std::move(menu));
    return previous;
}

std::shared_ptr<MenuNode> Menus::window_menu(std::string const& window_label) const
{
    auto it = m_window_menus.find(window_label);
    return it == m_window_menus.end() ? nullptr : it->second.menu;
}

namespace {

// The native entry of a node, but for the native menu a submenu opens.
desktop::MenuItemInfo item_fields(MenuNode const& node)
{
    desktop::MenuItemInfo info;
    // A separator needs no text, id or state.
    if (node.predefined() && node.predefined()->kind == PredefinedKind::Separator) {
        info.type = desktop::MenuItemType::Separator;
        return info;
    }
    // A submenu's entry opens its native menu rather than sending a command.
    info.command_id = node.kind() == MenuKind::Submenu ? 0 : node.command_id();
    info.text = node.text();
    // The accelerator follows a tab, e.g. "Save\tCtrl+S".
    if (node.accelerator())
        info.text += "\t" + accelerator_text(*node.accelerator());
    info.enabled = node.enabled();
    info.checked = node.kind() == MenuKind::Check && node.checked();
    if (node.icon()) {
        // A NativeIcon gives no bitmap.
        if (auto const* image = std::get_if<std::shared_ptr<Image const>>(&*node.icon()))
            info.bitmap = *image;
    }
    return info;
}

// Whether the node or anything below it has an accelerator; used to decide whether the table must
// be rebuilt.
bool has_accelerators(MenuNode const& node)
{
    std::vector<MenuNode const*> pending { &node };
    while (!pending.empty()) {
        MenuNode const* current = pending.back();
        pending.pop_back();
        if (current->accelerator())
            return true;
        for (auto const& child : current->children())
            pending.push_back(child.get());
    }
    return false;
}

}

void Menus::attach(WindowRecord& window, std::shared_ptr<MenuNode> menu)
{
    // Creates the record when the window has none yet.
    auto& entry = m_window_menus[window.label];
    entry.menu = std::move(menu);
    // The bar is kept when it is still a live native menu, otherwise made and set again.
    if (entry.bar == desktop::NO_MENU || !m_desktop.is_menu(entry.bar)) {
        entry.bar = m_desktop.create_menu();
        // The bar takes its height from the client area; the window hears the new size.
        (void)m_desktop.set_menu(window.handle, entry.bar);
    }
    apply_colors(window);
    // Another menu in the same bar: what the bar showed goes, the new menu is shown whole.
    while (m_desktop.menu_item_count(entry.bar) > 0) {
        auto const item = m_desktop.menu_item_info(entry.bar, 0);
        (void)m_desktop.remove_menu_item(entry.bar, 0);
        // Taking an item out of the bar leaves its submenu, so it is destroyed here.
        if (item && item->submenu != desktop::NO_MENU)
            m_desktop.destroy_menu(item->submenu);
    }
    // The recorded native menus are gone; render records the bar and each new submenu.
    entry.shown.clear();
    render(entry.bar, *entry.menu, &entry.shown);
    render_accelerators(window, entry);
    m_desktop.draw_menu_bar(window.handle);
}

void Menus::render_accelerators(WindowRecord& window, WindowMenu& entry)
{
    // The system's accelerator tables cannot be changed, only made anew. Every submenu
    // level is within the nesting limit, so the walk is too.
    std::vector<desktop::AcceleratorEntry> accelerators;
    auto const collect = [&](auto const& self, MenuNode const& container) -> void {
        for (auto const& child : container.children()) {
            if (child->is_container())
                self(self, *child);
            else if (child->accelerator()) {
                // Keys that accelerator_entry cannot express are left out.
                if (auto accelerator = accelerator_entry(*child->accelerator(), child->command_id()))
                    accelerators.push_back(*accelerator);
            }
        }
    };
    collect(collect, *entry.menu);
    // The old table is destroyed before the new one is set; an empty list leaves the window
    // without a table.
    if (entry.accelerators != desktop::NO_ACCELERATOR_TABLE)
        m_desktop.destroy_accelerator_table(entry.accelerators);
    entry.accelerators = accelerators.empty() ? desktop::NO_ACCELERATOR_TABLE : m_desktop.create_accelerator_table(accelerators);
    m_desktop.set_window_accelerator_table(window.handle, entry.accelerators);
}

desktop::MenuItemInfo Menus::native_item(MenuNode const& child, ShownContainers* shown)
{
    auto info = item_fields(child);
    if (child.kind() == MenuKind::Submenu) {
        // A fresh pop-up is filled with the submenu's children, so a node placed in several spots
        // gets one native menu per spot.
        info.submenu = m_desktop.create_popup_menu();
        render(info.submenu, child, shown);
    }
    return info;
}

void Menus::render(desktop::MenuHandle target, MenuNode const& container, ShownContainers* shown)
{
    // Submenus nest no deeper than the limit, so neither does this.
    if (shown)
        (*shown)[&container].push_back(target);
    uint32_t position = 0;
    for (auto const& child : container.children())
        (void)m_desktop.insert_menu_item(target, position++, native_item(*child, shown));
}

void Menus::discard(desktop::MenuHandle native, MenuNode const& container, ShownContainers* shown)
{
    if (shown) {
        // Walks the native submenus alongside the node tree, pairing each container child with the
        // submenu of the native item at the same index.
        std::vector<std::pair<desktop::MenuHandle, MenuNode const*>> pending { { native, &container } };
        while (!pending.empty()) {
            auto const [handle, node] = pending.back();
            pending.pop_back();
            if (auto it = shown->find(node); it != shown->end()) {
                std::erase(it->second, handle);
                if (it->second.empty())
                    shown->erase(it);
            }
            auto const& children = node->children();
            for (uint32_t index = 0; index < children.size(); ++index) {
                if (!children[index]->is_container())
                    continue;
                if (auto const item = m_desktop.menu_item_info(handle, index); item && item->submenu != desktop::NO_MENU)
                    pending.emplace_back(item->submenu, children[index].get());
            }
        }
    }
    m_desktop.destroy_menu(native);
}

void Menus::change_children(MenuNode const& container, bool accelerated, ChildrenChange const& change)
{
    for (auto& [label, entry] : m_window_menus) {
        auto it = entry.shown.find(&container);
        if (it == entry.shown.end())
            continue;
        // Copied: the change may make or forget native menus of the bar.
        auto const natives = it->second;
        for (desktop::MenuHandle const native : natives)
            change(native, entry.shown);
        // The bar is redrawn only when its top-level menu changed.
        refresh(label, entry, &container == entry.menu.get(), accelerated ? Accelerators::Changed : Accelerators::Unchanged);
    }
}

void Menus::inserted(MenuNode const& container, size_t position, std::vector<std::shared_ptr<MenuNode>> const& items)
{
    // The table is rebuilt only when some inserted item or anything under it has an accelerator.
    bool const accelerated = std::ranges::any_of(items, [](auto const& item) { return has_accelerators(*item); });
    change_children(container, accelerated, [&](desktop::MenuHandle native, ShownContainers& shown) {
        for (size_t index = 0; index < items.size(); ++index)
            (void)m_desktop.insert_menu_item(native, static_cast<uint32_t>(position + index), native_item(*items[index], &shown));
    });
}

void Menus::removed(MenuNode const& container, size_t position, MenuNode const& child)
{
    change_children(container, has_accelerators(child), [&](desktop::MenuHandle native, ShownContainers& shown) {
        // The item's submenu handle is read before the removal so that the native submenu and its
        // records can be discarded.
        auto const item = m_desktop.menu_item_info(native, static_cast<uint32_t>(position));
        (void)m_desktop.remove_menu_item(native, static_cast<uint32_t>(position));
        if (item && item->submenu != desktop::NO_MENU)
            discard(item->submenu, child, &shown);
    });
}

void Menus::changed(MenuNode const& node, Accelerators accelerators)
{
    // Each container is visited once; the loop below already updates every index the node has in
    // it.
    std::vector<MenuNode const*> parents;
    for (MenuNode const* parent : node.parents()) {
        if (std::ranges::find(parents, parent) == parents.end())
            parents.push_back(parent);
    }
    for (auto& [label, entry] : m_window_menus) {
        bool shown = false;
        bool bar_changed = false;
        for (MenuNode const* parent : parents) {
            auto it = entry.shown.find(parent);
            if (it == entry.shown.end())
                continue;
            shown = true;
            bar_changed = bar_changed || parent == entry.menu.get();
            auto const& children = parent->children();
            for (desktop::MenuHandle const native : it->second) {
                // Every place the node has in this container is updated, in each native copy of
                // it.
                for (uint32_t index = 0; index < children.size(); ++index) {
                    if (children[index].get() != &node)
                        continue;
                    auto const current = m_desktop.menu_item_info(native, index);
                    if (!current)
                        continue;
                    // The item's own fields change; a submenu keeps the native menu it opens.
                    auto info = item_fields(node);
                    // Without this the set would drop the submenu the native item opens.
                    info.submenu = current->submenu;
                    (void)m_desktop.set_menu_item_info(native, index, info);
                }
            }
        }
        // Windows that do not show the node are left alone.
        if (shown)
            refresh(label, entry, bar_changed, accelerators);
    }
}

void Menus::refresh(std::string const& window_label, WindowMenu& entry, bool bar_changed, Accelerators accelerators)
{
    auto* window = m_shell.window(window_label);
    // A window that is gone needs nothing.
    if (!window)
        return;
    if (accelerators == Accelerators::Changed)
        render_accelerators(*window, entry);
    // As on the system, a bar's own items show once it is drawn; its submenus at once.
    if (bar_changed)
        m_desktop.draw_menu_bar(window->handle);
}

void Menus::apply_colors(WindowRecord& window)
{
    // In the dark theme the window paints its own bar; otherwise the system draws its
    // light one.
    if (window.state.theme == desktop::Theme::Dark)
        m_desktop.set_menu_bar_colors(window.handle, dark_menu_bar_colors());
    else
        m_desktop.set_menu_bar_colors(window.handle, std::nullopt);
}

void Menus::popup(MenuNode const& menu, std::string const& window_label, desktop::Point screen_point)
{
    auto* window = m_shell.window(window_label);
    if (!window)
        return;
    desktop::WindowHandle const handle = window->handle;
    desktop::MenuHandle const native = m_desktop.create_popup_menu();
    // The pop-up is not recorded, so changes made while it is open do not reach it.
    render(native, menu, nullptr);
    m_desktop.set_foreground_window(handle);
    uint32_t const chosen = m_desktop.track_popup_menu(native, screen_point, handle);
    m_desktop.destroy_menu(native);
    // 0 means nothing was chosen, since no item has command id 0.
    if (chosen == 0)
        return;
    // The window may have gone while the pop-up was open.
    if (auto* owner = m_shell.window(window_label))
        activate(*owner, chosen);
}

void Menus::window_created(WindowRecord& window)
{
    if (m_app_menu)
        attach(window, m_app_menu);
}

void Menus::window_destroyed(std::string const& window_label)
{
    auto it = m_window_menus.find(window_label);
    if (it == m_window_menus.end())
        return;
    // The bar goes with the native window; the accelerator table is the program's.
    if (it->second.accelerators != desktop::NO_ACCELERATOR_TABLE)
        m_desktop.destroy_accelerator_table(it->second.accelerators);
    m_window_menus.erase(it);
}

void Menus::theme_changed(WindowRecord& window)
{
    if (m_window_menus.contains(window.label)) {
        apply_colors(window);
        m_desktop.draw_menu_bar(window.handle);
    }
}

void Menus::command(WindowRecord& window, uint32_t command_id)
{
    activate(window, command_id);
}

std::shared_ptr<MenuNode> Menus::node_for_command(uint32_t command_id) const
{
    auto it = m_commands.find(command_id);
    return it == m_commands.end() ? nullptr : it->second.lock();
}

void Menus::activate(WindowRecord& window, uint32_t command_id)
{
    auto node = node_for_command(command_id);
    // Unknown, expired or disabled commands do nothing.
    if (!node || !node->enabled())
        return;
    if (node->kind() == MenuKind::Check)
        set_checked(*node, !node->checked());
    if (node->predefined())
        perform(window, *node->predefined());
    // Predefined items also report their id after their action.
    if (m_event_handler)
        m_event_handler(node->id());
}

void Menus::perform(WindowRecord& window, PredefinedItem const& item)
{
    if (auto key = predefined_editing_key(item.kind)) {
        // The editing shortcut is typed as Ctrl down, key down, key up, Ctrl up.
        m_desktop.send_input({
            { desktop::virtual_key::CONTROL, false },
            { *key, false },
            { *key, true },
            { desktop::virtual_key::CONTROL, true },
        });
        return;
    }
    switch (item.kind) {
    case PredefinedKind::Minimize:
        m_desktop.show_window(window.handle, desktop::ShowCommand::Minimize);
        return;
    case PredefinedKind::Maximize:
        m_desktop.show_window(window.handle, desktop::ShowCommand::Maximize);
        return;
    case PredefinedKind::Hide:
        m_desktop.show_window(window.handle, desktop::ShowCommand::Hide);
        return;
    case PredefinedKind::CloseWindow:
        // The close request goes through the loop, where page listeners may prevent it.
        m_shell.request_close(window.label);
        return;
    case PredefinedKind::Quit:
        m_desktop.post_quit(0);
        return;
    case PredefinedKind::About:
        show_about(item.about.value_or(AboutMetadata {}), window.handle);
        return;
    // Kinds with no action here do nothing.
    default:
        return;
    }
}

void Menus::show_about(AboutMetadata const& metadata, desktop::WindowHandle owner)
{
    // Threads whose dialog has closed are dropped, which joins them at once.
    std::erase_if(m_dialog_threads, [](DialogThread const& thread) { return thread.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Each dialog runs on its own thread so the caller returns at once; the desktop is captured by
    // reference, which holds because ~Menus joins every thread.
    std::jthread thread([&desktop = m_desktop, dialog = about_dialog(metadata, owner), done] {
        desktop.show_task_dialog(dialog);
        done->store(true);
    });
    m_dialog_threads.push_back({ std::move(done), std::move(thread) });
}

}
