#include "shell/menu/Menus.h"

#include <algorithm>
#include <atomic>

#include "shell/Shell.h"

namespace kesto::shell::menu {

namespace {

// Command ids travel in 16 bits of a command message.
constexpr uint32_t LAST_COMMAND_ID = 0xFFFF;

std::atomic<uint64_t> s_next_id { 1000 };

}

bool MenuNode::contains(MenuNode const& node) const
{
    if (this == &node)
        return true;
    return std::ranges::any_of(m_children, [&](auto const& child) { return child->contains(node); });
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
        m_next_command_id = candidate == LAST_COMMAND_ID ? 1 : candidate + 1;
        auto it = m_commands.find(candidate);
        if (it == m_commands.end() || it->second.expired())
            return candidate;
    }
    return failure("no command id is free for another menu item");
}

Result<std::shared_ptr<MenuNode>> Menus::create(MenuKind kind, MenuNodeOptions options)
{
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
    auto node = std::shared_ptr<MenuNode>(new MenuNode(kind, options.id.value_or(std::to_string(counter)), command_id));
    node->m_text = options.text.value_or(std::string {});
    node->m_enabled = options.enabled;
    node->m_checked = kind == MenuKind::Check && options.checked;
    if (kind == MenuKind::MenuItem || kind == MenuKind::Check || kind == MenuKind::Icon)
        node->m_accelerator = options.accelerator;
    if (kind == MenuKind::Icon || kind == MenuKind::Submenu)
        node->m_icon = std::move(options.icon);
    if (kind == MenuKind::Predefined) {
        node->m_predefined = options.predefined.value_or(PredefinedItem {});
        node->m_enabled = true;
        if (!options.text)
            node->m_text = std::string(predefined_default_text(node->m_predefined->kind));
    }
    if (command_id != 0)
        m_commands[command_id] = node;
    return node;
}

Result<void> Menus::insert(MenuNode& container, size_t position, std::vector<std::shared_ptr<MenuNode>> const& items)
{
    if (!container.is_container())
        return failure("only a `Menu` or `Submenu` holds items");
    for (auto const& item : items) {
        if (item->kind() == MenuKind::Menu)
            return failure("a `Menu` cannot be an item of another menu");
        // A submenu holding its own parent would open into itself without end.
        if (item->contains(container))
            return failure("a `Submenu` cannot be an item of itself or of its own submenus");
    }
    position = std::min(position, container.m_children.size());
    container.m_children.insert(container.m_children.begin() + static_cast<ptrdiff_t>(position), items.begin(), items.end());
    changed(container);
    return {};
}

Result<void> Menus::remove(MenuNode& container, MenuNode const& child)
{
    auto& children = container.m_children;
    auto it = std::ranges::find_if(children, [&](auto const& candidate) { return candidate.get() == &child; });
    if (it == children.end())
        return failure(NOT_A_CHILD);
    children.erase(it);
    changed(container);
    return {};
}

std::shared_ptr<MenuNode> Menus::remove_at(MenuNode& container, size_t position)
{
    auto& children = container.m_children;
    if (position >= children.size())
        return nullptr;
    auto child = children[position];
    children.erase(children.begin() + static_cast<ptrdiff_t>(position));
    changed(container);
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
    changed(node);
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
    auto previous = window_menu(window_label);
    attach(*window, std::move(menu));
    return previous;
}

std::shared_ptr<MenuNode> Menus::window_menu(std::string const& window_label) const
{
    auto it = m_window_menus.find(window_label);
    return it == m_window_menus.end() ? nullptr : it->second.menu;
}

void Menus::attach(WindowRecord& window, std::shared_ptr<MenuNode> menu)
{
    auto& entry = m_window_menus[window.label];
    entry.menu = std::move(menu);
    if (entry.bar == desktop::NO_MENU || !m_desktop.is_menu(entry.bar)) {
        entry.bar = m_desktop.create_menu();
        // The bar takes its height from the client area; the window hears the new size.
        (void)m_desktop.set_menu(window.handle, entry.bar);
    }
    apply_colors(window);
    render_bar(window, entry);
}

void Menus::render_bar(WindowRecord& window, WindowMenu& entry)
{
    render(entry.bar, *entry.menu);

    std::vector<desktop::AcceleratorEntry> accelerators;
    auto const collect = [&](auto const& self, MenuNode const& container) -> void {
        for (auto const& child : container.children()) {
            if (child->is_container())
                self(self, *child);
            else if (child->accelerator()) {
                if (auto accelerator = accelerator_entry(*child->accelerator(), child->command_id()))
                    accelerators.push_back(*accelerator);
            }
        }
    };
    collect(collect, *entry.menu);
    if (entry.accelerators != desktop::NO_ACCELERATOR_TABLE)
        m_desktop.destroy_accelerator_table(entry.accelerators);
    entry.accelerators = accelerators.empty() ? desktop::NO_ACCELERATOR_TABLE : m_desktop.create_accelerator_table(accelerators);
    m_desktop.set_window_accelerator_table(window.handle, entry.accelerators);
    m_desktop.draw_menu_bar(window.handle);
}

void Menus::render(desktop::MenuHandle target, MenuNode const& container)
{
    while (m_desktop.menu_item_count(target) > 0) {
        auto const item = m_desktop.menu_item_info(target, 0);
        (void)m_desktop.remove_menu_item(target, 0);
        if (item && item->submenu != desktop::NO_MENU)
            m_desktop.destroy_menu(item->submenu);
    }
    uint32_t position = 0;
    for (auto const& child : container.children()) {
        desktop::MenuItemInfo info;
        if (child->predefined() && child->predefined()->kind == PredefinedKind::Separator) {
            info.type = desktop::MenuItemType::Separator;
            (void)m_desktop.insert_menu_item(target, position++, info);
            continue;
        }
        info.command_id = child->command_id();
        info.text = child->text();
        if (child->accelerator())
            info.text += "\t" + accelerator_text(*child->accelerator());
        info.enabled = child->enabled();
        info.checked = child->kind() == MenuKind::Check && child->checked();
        if (child->icon()) {
            if (auto const* image = std::get_if<std::shared_ptr<Image const>>(&*child->icon()))
                info.bitmap = *image;
        }
        if (child->kind() == MenuKind::Submenu) {
            info.command_id = 0;
            info.submenu = m_desktop.create_popup_menu();
            render(info.submenu, *child);
        }
        (void)m_desktop.insert_menu_item(target, position++, info);
    }
}

void Menus::changed(MenuNode const& node)
{
    for (auto& [label, entry] : m_window_menus) {
        if (!entry.menu || !entry.menu->contains(node))
            continue;
        if (auto* window = m_shell.window(label))
            render_bar(*window, entry);
    }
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
    render(native, menu);
    m_desktop.set_foreground_window(handle);
    uint32_t const chosen = m_desktop.track_popup_menu(native, screen_point, handle);
    m_desktop.destroy_menu(native);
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
    if (!node || !node->enabled())
        return;
    if (node->kind() == MenuKind::Check)
        set_checked(*node, !node->checked());
    if (node->predefined())
        perform(window, *node->predefined());
    if (m_event_handler)
        m_event_handler(node->id());
}

void Menus::perform(WindowRecord& window, PredefinedItem const& item)
{
    if (auto key = predefined_editing_key(item.kind)) {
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
    default:
        return;
    }
}

void Menus::show_about(AboutMetadata const& metadata, desktop::WindowHandle owner)
{
    std::erase_if(m_dialog_threads, [](DialogThread const& thread) { return thread.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([&desktop = m_desktop, dialog = about_dialog(metadata, owner), done] {
        desktop.show_task_dialog(dialog);
        done->store(true);
    });
    m_dialog_threads.push_back({ std::move(done), std::move(thread) });
}

}
