/*
 * Keeps the desktop's menus, window menu bars, pop-ups and accelerator tables in memory. Menus
 * live in m_menus under handles the desktop hands out, and each holds an ordered item list whose
 * entries may name other menus as submenus. Item edits and menu changes on a window notify
 * observers, and anything that changes a window's bar repaints it through paint_menu_bar, which
 * builds a picture only when the window has colors set. A pop-up is answered by the modal host
 * when one is set, otherwise by answers queued ahead under m_queue_mutex. The driver calls at the
 * end post tasks, so their effect comes when the queue runs them.
 */
#include "shell/desktop/VirtualDesktopState.h"

#include <algorithm>

namespace kesto::desktop {

namespace {

// Failure messages shared by the calls that reject a menu handle or an item position.
constexpr char const* INVALID_MENU = "Invalid menu handle. (0x579)";
constexpr char const* ITEM_NOT_FOUND = "A menu item was not found. (0x5B0)";

// The text a menu shows: the part before a tab, with the access-key marks taken out
// ("&&" stands for one "&").
std::string shown_text(std::string_view text)
{
    // Everything from the first tab on is dropped; find gives npos when there is no tab, and
    // substr(0, npos) keeps the whole text.
    text = text.substr(0, text.find('\t'));
    std::string shown;
    for (size_t index = 0; index < text.size(); ++index) {
        // An '&' with a character after it is skipped and that next character kept as it is, so
        // "&&" yields one "&", while a lone '&' at the end is dropped; "Save &As\tCtrl+S" becomes
        // "Save As".
        if (text[index] == '&' && index + 1 < text.size())
            ++index;
        else if (text[index] == '&')
            continue;
        shown += text[index];
    }
    return shown;
}

}

MenuHandle VirtualDesktop::make_menu(bool popup)
{
    // Handles start at m_next_menu and step by 0x10, so a destroyed menu's handle is not handed
    // out again while the counter does not wrap.
    MenuHandle const handle = m_next_menu;
    m_next_menu += 0x10;
    auto state = std::make_unique<MenuState>();
    state->popup = popup;
    m_menus.emplace(handle, std::move(state));
    return handle;
}

MenuHandle VirtualDesktop::create_menu()
{
    return make_menu(false);
}

MenuHandle VirtualDesktop::create_popup_menu()
{
    return make_menu(true);
}

void VirtualDesktop::destroy_menu(MenuHandle menu)
{
    auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return;
    // The state is moved out and erased before recursing, so a submenu reached a second time, or
    // one leading back to this menu, is found missing and the recursion stops there.
    auto state = std::move(it->second);
    m_menus.erase(it);
    for (auto const& item : state->items) {
        if (item.submenu != NO_MENU)
            destroy_menu(item.submenu);
    }
}

bool VirtualDesktop::is_menu(MenuHandle menu) const
{
    return m_menus.contains(menu);
}

Result<void> VirtualDesktop::insert_menu_item(MenuHandle menu, uint32_t position, MenuItemInfo const& item)
{
    auto it = m_menus.find(menu);
    // The menu and any submenu the item names must both exist; the check on the next line refuses
    // only a menu holding itself directly.
    if (it == m_menus.end() || (item.submenu != NO_MENU && !m_menus.contains(item.submenu)))
        return failure(INVALID_MENU);
    if (item.submenu == menu)
        return failure(INVALID_MENU);
    auto& items = it->second->items;
    // A position past the end appends: with 3 items, position 10 becomes 3, and observers are told
    // 3, the index the item really took.
    position = static_cast<uint32_t>(std::min<size_t>(position, items.size()));
    items.insert(items.begin() + position, item);
    notify([menu, position](DesktopObserver& observer) { observer.menu_item_inserted(menu, position); });
    return {};
}

Result<void> VirtualDesktop::set_menu_item_info(MenuHandle menu, uint32_t position, MenuItemInfo const& item)
{
    auto it = m_menus.find(menu);
    // Unlike insertion, the position must name an existing item; the whole item is replaced,
    // submenu link included.
    if (it == m_menus.end() || (item.submenu != NO_MENU && !m_menus.contains(item.submenu)) || item.submenu == menu)
        return failure(INVALID_MENU);
    if (position >= it->second->items.size())
        return failure(ITEM_NOT_FOUND);
    it->second->items[position] = item;
    notify([menu, position](DesktopObserver& observer) { observer.menu_item_changed(menu, position); });
    return {};
}

Result<void> VirtualDesktop::remove_menu_item(MenuHandle menu, uint32_t position)
{
    auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return failure(INVALID_MENU);
    auto& items = it->second->items;
    if (position >= items.size())
        return failure(ITEM_NOT_FOUND);
    // Later items move down by one; observers get the index the item had.
    items.erase(items.begin() + position);
    notify([menu, position](DesktopObserver& observer) { observer.menu_item_removed(menu, position); });
    return {};
}

uint32_t VirtualDesktop::menu_item_count(MenuHandle menu) const
{
    auto it = m_menus.find(menu);
    // An unknown handle counts as an empty menu rather than an error.
    return it == m_menus.end() ? 0 : static_cast<uint32_t>(it->second->items.size());
}

std::optional<MenuItemInfo> VirtualDesktop::menu_item_info(MenuHandle menu, uint32_t position) const
{
    auto it = m_menus.find(menu);
    if (it == m_menus.end() || position >= it->second->items.size())
        return std::nullopt;
    // The item comes back by value, so later edits to the menu do not reach it.
    return it->second->items[position];
}

Result<void> VirtualDesktop::set_menu(WindowHandle window, MenuHandle menu)
{
    auto* state = find(window);
    if (!state)
        return failure("Invalid window handle. (0x578)");
    // Checks go window, then child style, then menu; NO_MENU passes and removes the bar.
    if (state->style & style::CHILD)
        return failure("Child windows cannot have menus. (0x59C)");
    if (menu != NO_MENU && !is_menu(menu))
        return failure(INVALID_MENU);
    // Whether a bar was there decides below whether the client area changes.
    bool const had_bar = state->menu != NO_MENU;
    state->menu = menu;
    // The hot position belongs to the old menu's items, so it is cleared before repainting.
    state->hot_menu_bar_item.reset();
    paint_menu_bar(*state);
    notify([window](DesktopObserver& observer) { observer.menu_changed(window); });
    // The frame is recomputed with the bar: same outer rectangle, new client area.
    if (had_bar != (menu != NO_MENU) && !state->minimized) {
        // Reached only when a bar appears or goes away on a window that is not minimized; swapping
        // one menu for another sends nothing, and the kind follows the maximized state.
        SizeKind const kind = state->maximized ? SizeKind::Maximized : SizeKind::Restored;
        send_message(window, SizeMessage { kind, client_size(window) });
    }
    return {};
}

MenuHandle VirtualDesktop::window_menu(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->menu : NO_MENU;
}

// Unknown windows are ignored; for a known one the bar is rebuilt from the menu's current items,
// so item edits show in the painted bar only after this or another repaint.
void VirtualDesktop::draw_menu_bar(WindowHandle window)
{
    if (auto* state = find(window)) {
        paint_menu_bar(*state);
        notify([window](DesktopObserver& observer) { observer.menu_changed(window); });
    }
}

void VirtualDesktop::set_menu_bar_colors(WindowHandle window, std::optional<MenuBarColors> colors)
{
    if (auto* state = find(window)) {
        // Passing nullopt clears the colors, after which paint_menu_bar records no picture but
        // still counts draws.
        state->menu_bar_colors = colors;
        paint_menu_bar(*state);
        notify([window](DesktopObserver& observer) { observer.menu_changed(window); });
    }
}

void VirtualDesktop::paint_menu_bar(WindowState& state)
{
    // A window with no menu, or whose menu was destroyed, gets no picture, and its draw count
    // stays as it is.
    if (state.menu == NO_MENU || !is_menu(state.menu)) {
        state.painted_menu_bar.reset();
        return;
    }
    // The count rises on each paint of an existing menu, whether or not colors allow a picture.
    ++state.menu_bar_draws;
    if (!state.menu_bar_colors) {
        state.painted_menu_bar.reset();
        return;
    }
    auto const& colors = *state.menu_bar_colors;
    PaintedMenuBar painted { .background = colors.background, .bottom_line = colors.bottom_line, .items = {} };
    auto const& items = m_menus.at(state.menu)->items;
    // Separators are skipped but position counts every item, so hot_menu_bar_item is an index into
    // the menu, not into painted.items: with a separator at 1, hot position 2 highlights the
    // second painted entry.
    for (uint32_t position = 0; position < items.size(); ++position) {
        auto const& item = items[position];
        if (item.type == MenuItemType::Separator)
            continue;
        bool const hot = state.hot_menu_bar_item == position;
        // Text goes through shown_text, disabled items take disabled_text, and the underline
        // follows the keyboard_cues option.
        painted.items.push_back({
            .text = shown_text(item.text),
            .background = hot ? colors.hot_background : colors.background,
            .text_color = item.enabled ? colors.text : colors.disabled_text,
            .access_key_underlined = m_options.keyboard_cues,
            .centered_on_one_line = true,
        });
    }
    state.painted_menu_bar = std::move(painted);
}

// The enabled string item with that command id reachable through enabled submenus; sets
// found_disabled when the command is there but cannot be chosen.
std::optional<MenuItemInfo> VirtualDesktop::find_enabled_command(MenuHandle menu, uint32_t command_id, bool& found_disabled) const
{
    auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return std::nullopt;
    for (auto const& item : it->second->items) {
        if (item.type == MenuItemType::Separator)
            continue;
        // A submenu item is searched with its own flag: a command found under a disabled submenu
        // item, or found disabled inside, marks found_disabled; the submenu item's own command_id
        // is never compared.
        if (item.submenu != NO_MENU) {
            bool disabled_inside = false;
            auto found = find_enabled_command(item.submenu, command_id, disabled_inside);
            if (found && item.enabled)
                return found;
            if (found || disabled_inside)
                found_disabled = true;
            continue;
        }
        if (item.command_id != command_id)
            continue;
        // The first enabled match wins; a disabled match only sets the flag and the search goes
        // on, so a later enabled duplicate is still returned.
        if (item.enabled)
            return item;
        found_disabled = true;
    }
    return std::nullopt;
}

uint32_t VirtualDesktop::track_popup_menu(MenuHandle menu, Point screen_point, WindowHandle owner)
{
    // 0 means nothing chosen; an unknown menu or owner returns it without recording a pop-up.
    if (!is_menu(menu) || !is_window(owner))
        return 0;
    if (auto* host = m_modal_host.load()) {
        // The tree is copied before the host runs the menu, so the record shows what was on
        // screen.
        auto shown = menu_tree(menu);
        uint32_t chosen = host->run_popup_menu(menu, screen_point, owner);
        bool disabled = false;
        // What the pop-up showed is what may be chosen, even if the menu changed meanwhile.
        if (chosen != 0 && !(is_menu(menu) && find_enabled_command(menu, chosen, disabled)))
            chosen = 0;
        record_popup({ owner, screen_point, std::move(shown), chosen });
        return chosen;
    }
    // Without a host the oldest queued answer is taken; with none queued, answer stays empty and
    // the result is 0.
    PopupAnswer answer;
    {
        std::lock_guard lock(m_queue_mutex);
        if (!m_popup_answers.empty()) {
            answer = std::move(m_popup_answers.front());
            m_popup_answers.pop_front();
        }
    }
    // A text answer replaces command_id by a lookup on shown text; if no item matches, command_id
    // becomes empty and 0 is returned.
    if (answer.text)
        answer.command_id = find_menu_command(menu, *answer.text);
    uint32_t chosen = 0;
    // The command must still be enabled along its whole path, else 0.
    if (answer.command_id) {
        bool disabled = false;
        if (find_enabled_command(menu, *answer.command_id, disabled))
            chosen = *answer.command_id;
    }
    // Every call past the first check is recorded, whether something was chosen or not.
    record_popup({ owner, screen_point, menu_tree(menu), chosen });
    return chosen;
}

void VirtualDesktop::record_popup(ShownPopup popup)
{
    // Only the last pop-up is kept; the count grows by one per pop-up.
    m_last_popup = std::move(popup);
    ++m_shown_popup_count;
}

AcceleratorTableHandle VirtualDesktop::create_accelerator_table(std::vector<AcceleratorEntry> const& entries)
{
    // Same handle scheme as menus, with its own counter; the entries are copied into the table.
    AcceleratorTableHandle const handle = m_next_accelerator_table;
    m_next_accelerator_table += 0x10;
    m_accelerator_tables.emplace(handle, entries);
    return handle;
}

void VirtualDesktop::destroy_accelerator_table(AcceleratorTableHandle table)
{
    // Windows set to this table keep the handle, and accelerator_entries then gives an empty list
    // for it.
    m_accelerator_tables.erase(table);
}

void VirtualDesktop::set_window_accelerator_table(WindowHandle window, AcceleratorTableHandle table)
{
    if (auto* state = find(window)) {
        state->accelerators = table;
        notify([window](DesktopObserver& observer) { observer.menu_changed(window); });
    }
}

std::vector<VirtualDesktop::MenuEntry> VirtualDesktop::menu_tree(MenuHandle menu) const
{
    std::vector<MenuEntry> entries;
    // Unknown handles give an empty list, which also ends the recursion at a destroyed submenu.
    auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return entries;
    for (auto const& item : it->second->items)
        entries.push_back({ item, item.submenu != NO_MENU ? menu_tree(item.submenu) : std::vector<MenuEntry> {} });
    return entries;
}

std::optional<uint32_t> VirtualDesktop::find_menu_command(MenuHandle menu, std::string_view text) const
{
    auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return std::nullopt;
    // Depth first in item order, disabled items included: the first item whose shown text equals
    // text exactly, case included, wins, so "Save As" finds "Save &As\tCtrl+S"; a submenu item's
    // own text is never matched.
    for (auto const& item : it->second->items) {
        if (item.type == MenuItemType::Separator)
            continue;
        if (item.submenu != NO_MENU) {
            if (auto found = find_menu_command(item.submenu, text))
                return found;
            continue;
        }
        if (shown_text(item.text) == text)
            return item.command_id;
    }
    return std::nullopt;
}

std::vector<AcceleratorEntry> VirtualDesktop::accelerator_entries(AcceleratorTableHandle table) const
{
    auto it = m_accelerator_tables.find(table);
    // The table comes back as a copy; an unknown handle gives an empty list.
    return it == m_accelerator_tables.end() ? std::vector<AcceleratorEntry> {} : it->second;
}

AcceleratorTableHandle VirtualDesktop::window_accelerator_table(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->accelerators : NO_ACCELERATOR_TABLE;
}

std::optional<VirtualDesktop::PaintedMenuBar> VirtualDesktop::painted_menu_bar(WindowHandle window) const
{
    auto const* state = find(window);
    // Holds the picture from the last paint_menu_bar, or nothing if that paint had no menu or
    // colors.
    return state ? state->painted_menu_bar : std::nullopt;
}

uint32_t VirtualDesktop::menu_bar_draw_count(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->menu_bar_draws : 0;
}

std::optional<MenuBarColors> VirtualDesktop::menu_bar_colors(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->menu_bar_colors : std::nullopt;
}

// ^ Driver: menus

void VirtualDesktop::click_menu_item(WindowHandle window, uint32_t command_id)
{
    // Runs later on the queue thread, where the window's current menu is looked up; a missing or
    // disabled command sends nothing.
    post_task([this, window, command_id] {
        auto const* state = find(window);
        if (!state || state->menu == NO_MENU)
            return;
        bool disabled = false;
        if (find_enabled_command(state->menu, command_id, disabled))
            send_message(window, CommandMessage { command_id, CommandSource::Menu });
    });
}

void VirtualDesktop::hover_menu_bar(WindowHandle window, std::optional<uint32_t> position)
{
    // nullopt clears the highlight; the bar is repainted, but observers are not told.
    post_task([this, window, position] {
        if (auto* state = find(window)) {
            state->hot_menu_bar_item = position;
            paint_menu_bar(*state);
        }
    });
}

void VirtualDesktop::answer_next_popup(std::optional<uint32_t> command_id)
{
    // Stored now, like dialog answers: a pop-up may already be waiting for it.
    std::lock_guard lock(m_queue_mutex);
    // Answers are taken oldest first by track_popup_menu when there is no modal host; an empty
    // command_id makes that pop-up return 0.
    m_popup_answers.push_back({ command_id, std::nullopt });
}

void VirtualDesktop::choose_in_next_popup(std::string text)
{
    std::lock_guard lock(m_queue_mutex);
    // The text is matched against shown item text only when the pop-up is tracked, so it finds
    // items added after this call.
    m_popup_answers.push_back({ std::nullopt, std::move(text) });
}

}
