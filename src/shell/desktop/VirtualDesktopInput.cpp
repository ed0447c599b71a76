/*
 * Handles keyboard input and the foreground window, which is always the top-level ancestor of the
 * focused window. Driver presses and synthetic inputs are posted as key messages carrying the key
 * and whether it is down. deliver_key keeps the set of held keys that is_key_down reads. It sends
 * each press through the top-level window's accelerator table, which reads that same set for its
 * modifiers, and sends the key message only when no accelerator takes the press.
 */
#include "shell/desktop/VirtualDesktopState.h"

#include <ranges>

namespace kesto::desktop {

WindowHandle VirtualDesktop::top_level_of(WindowHandle window) const
{
    auto const* state = find(window);
    // A parent handle that no longer names a window ends the walk with no window found.
    while (state && state->parent != NO_WINDOW)
        state = find(state->parent);
    return state ? state->handle : NO_WINDOW;
}

bool VirtualDesktop::set_foreground_window(WindowHandle window)
{
    WindowHandle const top = top_level_of(window);
    if (top == NO_WINDOW)
        return false;
    // The focus moves only when it is outside this top-level window, so a focused child keeps it.
    if (top_level_of(m_focused) != top)
        change_focus(top);
    return true;
}

WindowHandle VirtualDesktop::foreground_window() const
{
    return top_level_of(m_focused);
}

uint32_t VirtualDesktop::send_input(std::vector<KeyInput> const& inputs)
{
    uint32_t taken = 0;
    for (auto const& input : inputs) {
        {
            std::lock_guard lock(m_queue_mutex);
            // Once quit is set, the remaining inputs are neither recorded nor posted; the count
            // returned covers only the posted ones.
            if (m_quit)
                break;
            m_sent_inputs.push_back(input);
        }
        // Synthetic input goes wherever the focus is when the loop takes it.
        if (!post_message(NO_WINDOW, KeyMessage { input.virtual_key, !input.key_up }))
            break;
        ++taken;
    }
    return taken;
}

std::vector<KeyInput> VirtualDesktop::sent_inputs() const
{
    std::lock_guard lock(m_queue_mutex);
    return m_sent_inputs;
}

bool VirtualDesktop::is_key_down(uint16_t virtual_key) const
{
    return m_keys_down.contains(virtual_key);
}

void VirtualDesktop::deliver_key(WindowHandle target, uint32_t virtual_key, bool pressed)
{
    // The held-key set changes before the target is checked, so modifier state is kept even for a
    // key that reaches no window.
    if (pressed)
        m_keys_down.insert(static_cast<uint16_t>(virtual_key));
    else
        m_keys_down.erase(static_cast<uint16_t>(virtual_key));
    if (target == NO_WINDOW)
        target = m_focused;
    if (!find(target))
        return;
    // Only presses are tried as accelerators; releases always reach the window.
    if (pressed && translate_accelerator(target, virtual_key))
        return;
    send_message(target, KeyMessage { virtual_key, pressed });
}

// An accelerator matches when its key is pressed with exactly its modifiers. Its command
// goes to the top-level window, except when the window is minimized or the menu item of
// that command is disabled: the key press is used up either way.
bool VirtualDesktop::translate_accelerator(WindowHandle target, uint32_t virtual_key)
{
    WindowHandle const top = top_level_of(target);
    auto const* state = find(top);
    if (!state || state->accelerators == NO_ACCELERATOR_TABLE)
        return false;
    auto table = m_accelerator_tables.find(state->accelerators);
    if (table == m_accelerator_tables.end())
        return false;
    // Both sides always carry VIRTUAL_KEY. Example: an entry with CONTROL matches Ctrl+key, but
    // not Ctrl+Shift+key, because SHIFT then sits in held.
    uint8_t held = accelerator_flag::VIRTUAL_KEY;
    if (is_key_down(virtual_key::CONTROL))
        held |= accelerator_flag::CONTROL;
    if (is_key_down(virtual_key::SHIFT))
        held |= accelerator_flag::SHIFT;
    if (is_key_down(virtual_key::MENU))
        held |= accelerator_flag::ALT;
    for (auto const& entry : table->second) {
        if (entry.key != virtual_key || (entry.flags | accelerator_flag::VIRTUAL_KEY) != held)
            continue;
        bool disabled = false;
        // A command with no menu item is sent; a disabled one sets disabled and is swallowed.
        bool const in_menu = state->menu != NO_MENU && find_enabled_command(state->menu, entry.command_id, disabled);
        if (state->minimized || (!in_menu && disabled))
            return true;
        send_message(top, CommandMessage { entry.command_id, CommandSource::Accelerator });
        return true;
    }
    return false;
}

// ^ Driver: the keyboard

void VirtualDesktop::press_keys(WindowHandle window, uint8_t modifiers, uint16_t key)
{
    static constexpr std::pair<uint8_t, uint16_t> s_modifier_keys[] = {
        { modifier::CONTROL, virtual_key::CONTROL },
        { modifier::SHIFT, virtual_key::SHIFT },
        { modifier::ALT, virtual_key::MENU },
        { modifier::WINDOWS, virtual_key::LWIN },
    };
    for (auto const& [flag, modifier_key] : s_modifier_keys) {
        if (modifiers & flag)
            post_message(window, KeyMessage { modifier_key, true });
    }
    post_message(window, KeyMessage { key, true });
    post_message(window, KeyMessage { key, false });
    // Modifiers come up in reverse order: Ctrl+Shift goes down Ctrl, Shift and comes up Shift,
    // Ctrl.
    for (auto const& [flag, modifier_key] : s_modifier_keys | std::views::reverse) {
        if (modifiers & flag)
            post_message(window, KeyMessage { modifier_key, false });
    }
}

}
