/*
 * Keeps every window of the virtual desktop as a state record in a map keyed by its handle, and
 * answers the window calls a program makes. Creating, moving, showing and focusing a window first
 * change that record, then tell the observers, then send messages through the window's chain of
 * subclass, class and default procedures. A message handler may destroy the window, so every step
 * after a send looks the window up again. The client area is always derived from the outer
 * rectangle minus the frame insets: a frame drawn by the window manager if one was set, otherwise
 * the system's metrics. What the user does (sizing, moving, focusing, showing) is posted as a
 * task, so it runs later from the desktop's queue through the same paths a program's own calls
 * take.
 */
#include "shell/desktop/VirtualDesktopState.h"

#include <algorithm>
#include <cmath>

#include "base/Utf.h"

namespace kesto::desktop {

namespace {

// Frame metrics at 96 DPI, as a Windows 10 desktop reports them for a sizable captioned
// window: size frame plus padded border on each side, caption, menu bar.
constexpr int32_t SIZE_FRAME = 4;
constexpr int32_t PADDED_BORDER = 4;
constexpr int32_t FIXED_FRAME = 3;
constexpr int32_t CAPTION_HEIGHT = 23;
constexpr int32_t MENU_HEIGHT = 20;
constexpr int32_t CASCADE_STEP = 26;
// Window edges stay within the signed 16-bit range, the range window messages carry
// coordinates in; frames, child offsets and DPI scaling added to them then cannot
// overflow a coordinate, wherever a caller asked to put the window.
constexpr int32_t LOWEST_COORDINATE = -32768;
constexpr int32_t HIGHEST_COORDINATE = 32767;

// The window keeps its size where the range allows: its origin is moved into the range,
// then its far edges are cut at the range's end.
Rect within_coordinate_range(Rect rect)
{
    // Example: {32000, 0, 34000, 10} keeps its origin, but its right edge of 34000 is cut to
    // 32767, so the width drops from 2000 to 767. A rectangle at -40000 is moved to -32768 and
    // keeps its full width.
    auto const clamp = [](int32_t value) { return std::clamp(value, LOWEST_COORDINATE, HIGHEST_COORDINATE); };
    Point const origin { clamp(rect.left), clamp(rect.top) };
    Rect const moved = Rect::from(origin, { rect.width(), rect.height() });
    return { origin.x, origin.y, clamp(moved.right), clamp(moved.bottom) };
}

// A size limit moved by a difference of frames; a limit left open (the largest value) stays so.
int32_t moved_limit(int32_t limit, int32_t difference)
{
    // The sum is taken in 64 bits and clamped to 0 through INT32_MAX. An open maximum of INT32_MAX
    // plus 6 stays INT32_MAX, and a minimum of 3 moved by -8 becomes 0 instead of going negative.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(limit) + difference, 0, INT32_MAX));
}

// A field of a window's state, or what a window that is gone has.
template<typename State, typename Value>
Value field_of(State const* state, Value State::*member, Value absent = {})
{
    // Lets the getters at the end read one field with a single call and fall back to a default for
    // an unknown handle.
    return state ? state->*member : absent;
}

// Sets a field of a window's state; whether it changed (a window that is gone has none).
template<typename State, typename Value>
bool set_field(State* state, Value State::*member, Value value)
{
    // An equal value reports no change, so the callers send a hints notification only when
    // something really changed.
    if (!state || state->*member == value)
        return false;
    state->*member = std::move(value);
    return true;
}

}

VirtualDesktop::VirtualDesktop()
    : VirtualDesktop(Options {})
{
}

VirtualDesktop::VirtualDesktop(Options options)
    : m_options(std::move(options))
    , m_host_profile(m_options.host_environment ? paths::HostProfile(*m_options.host_environment) : paths::HostProfile::from_process_environment())
{
    // The desktop starts with at least one monitor, so placing a window and maximizing it have a
    // work area to use.
    if (m_options.monitors.empty())
        m_options.monitors.push_back(default_monitor());
}

VirtualDesktop::~VirtualDesktop() = default;

void VirtualDesktop::add_observer(DesktopObserver& observer)
{
    // Only the pointer is kept, so an observer must be removed before it is destroyed. Adding the
    // same observer twice makes it hear each notification twice, and removing it erases every
    // copy.
    m_observers.push_back(&observer);
}

void VirtualDesktop::remove_observer(DesktopObserver& observer)
{
    std::erase(m_observers, &observer);
}

// Gives nullptr for an unknown handle or a window already erased. Nearly every method below starts
// with this lookup and treats a missing window as a call that does nothing.
VirtualDesktop::WindowState* VirtualDesktop::find(WindowHandle window)
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : it->second.get();
}

VirtualDesktop::WindowState const* VirtualDesktop::find(WindowHandle window) const
{
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : it->second.get();
}

Result<void> VirtualDesktop::register_class(WindowClass window_class)
{
    // On a duplicate name the first registration stays in place.
    if (m_classes.contains(window_class.name))
        return failure("Class already exists. (0x582)");
    // The name is copied before the class is moved into the map, because emplace would otherwise
    // read a moved-from name.
    auto name = window_class.name;
    m_classes.emplace(std::move(name), std::move(window_class));
    return {};
}

// The extended style is ignored. Example at 96 DPI, with a thick frame, a caption and a menu: side
// = 4 + 4 = 8 and top = 8 + 23 + 20 = 51, so client {0,0,800,600} becomes {-8,-51,808,608}. The
// bottom edge grows by the side thickness only.
Rect VirtualDesktop::adjust_window_rect(Rect client, uint32_t style, uint32_t, bool has_menu, uint32_t dpi) const
{
    if (style & style::CHILD)
        return client;
    int32_t side = 0;
    if (style & style::THICK_FRAME)
        side = scale_for_dpi(SIZE_FRAME, dpi) + scale_for_dpi(PADDED_BORDER, dpi);
    else if (style & (style::CAPTION | style::BORDER))
        side = scale_for_dpi(FIXED_FRAME, dpi);
    int32_t top = side;
    // Every bit of the caption style must be set, so a style that carries only some of its bits
    // gets no caption height.
    if ((style & style::CAPTION) == style::CAPTION)
        top += scale_for_dpi(CAPTION_HEIGHT, dpi);
    if (has_menu)
        top += scale_for_dpi(MENU_HEIGHT, dpi);
    return { client.left - side, client.top - top, client.right + side, client.bottom + side };
}

Rect VirtualDesktop::frame_insets(WindowState const& state) const
{
    if (state.drawn_frame)
        return *state.drawn_frame;
    // Sizing an empty rectangle gives negative left and top values; negating them turns all four
    // into thicknesses, for example {8,51,8,8}.
    Rect const outer = adjust_window_rect({ 0, 0, 0, 0 }, state.style, state.extended_style, state.menu != NO_MENU, state.dpi);
    return { -outer.left, -outer.top, outer.right, outer.bottom };
}

Rect VirtualDesktop::client_rect_in_screen(WindowState const& state) const
{
    Rect rect = state.rect;
    // A child's rectangle is relative to its parent's client area, so the parent's screen offsets
    // are added recursively up the chain. Children have no frame. A child whose parent is gone
    // keeps its relative rectangle.
    if (state.parent != NO_WINDOW) {
        if (auto const* parent = find(state.parent)) {
            Rect const parent_client = client_rect_in_screen(*parent);
            rect = { rect.left + parent_client.left, rect.top + parent_client.top, rect.right + parent_client.left, rect.bottom + parent_client.top };
        }
        return rect;
    }
    // A minimized top-level window keeps its rectangle but has an empty client area at its origin,
    // so its client size reads 0 by 0.
    if (state.minimized)
        return { rect.left, rect.top, rect.left, rect.top };
    Rect const insets = frame_insets(state);
    Rect client { rect.left + insets.left, rect.top + insets.top, rect.right - insets.right, rect.bottom - insets.bottom };
    // A window smaller than its frame gets a zero-sized client area, never a negative one.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

Point VirtualDesktop::next_cascade_position(MonitorInfo const& monitor)
{
    // The system staggers windows that do not choose a position, wrapping after a few.
    int32_t const step = scale_for_dpi(CASCADE_STEP, monitor.dpi);
    // At 96 DPI the offsets run 26, 52 and so on up to 208, then start again at 26 with the ninth
    // window. At 120 DPI the step is 33, because 32.5 rounds away from zero.
    int32_t const offset = step * (1 + m_cascade_index % 8);
    ++m_cascade_index;
    return { monitor.work_area.left + offset, monitor.work_area.top + offset };
}

Result<WindowHandle> VirtualDesktop::create_window(CreateWindowParameters const& parameters)
{
    if (!m_classes.contains(parameters.class_name))
        return failure("Cannot find window class. (0x583)");
    WindowState* parent = nullptr;
    if (parameters.parent != NO_WINDOW) {
        parent = find(parameters.parent);
        if (!parent)
            return failure("Invalid window handle. (0x578)");
    }
    if ((parameters.style & style::CHILD) && !parent)
        return failure("Cannot create a top-level child window. (0x58E)");
    if (parameters.owner != NO_WINDOW && !find(parameters.owner))
        return failure("Invalid window handle. (0x578)");

    auto state = std::make_unique<WindowState>();
    // Handles are given out in steps of 0x10 and are never reused within a desktop.
    state->handle = m_next_handle;
    m_next_handle += 0x10;
    state->class_name = parameters.class_name;
    state->window_name = parameters.title;
    // The title is kept twice. set_window_text replaces only the UTF-16 text, so window_name still
    // returns the title given at creation.
    state->text = utf8_to_utf16(parameters.title);
    state->style = parameters.style;
    state->extended_style = parameters.extended_style;
    state->parent = parameters.parent;
    // Only a window without the child style records an owner, so a child is never destroyed along
    // with an owner.
    if (!(parameters.style & style::CHILD))
        state->owner = parameters.owner;
    state->icon = parameters.icon;

    if (state->style & style::CHILD) {
        state->dpi = parent->dpi;
        // A child with no position or size given starts at its parent's client origin with a zero
        // size.
        Point const origin = parameters.position.value_or(Point {});
        Size const size = parameters.size.value_or(Size {});
        state->rect = within_coordinate_range(Rect::from(origin, size));
    } else {
        // A window with no position is placed on the monitor that holds 0,0, which is the primary
        // one. The dereference relies on monitor_info answering for the handle that
        // monitor_from_point returned.
        MonitorHandle monitor = parameters.position ? monitor_from_point(*parameters.position, MonitorFallback::Primary) : monitor_from_point({ 0, 0 }, MonitorFallback::Primary);
        auto const info = *monitor_info(monitor);
        state->dpi = info.dpi;
        // value_or receives the cascade position already computed, so the cascade index advances
        // for every top-level window, whether it gave a position or not.
        Point const origin = parameters.position.value_or(next_cascade_position(info));
        // Example: a work area of 1920 by 1040 gives a default size of 1440 by 780.
        Size const size = parameters.size.value_or(Size { info.work_area.width() * 3 / 4, info.work_area.height() * 3 / 4 });
        state->rect = within_coordinate_range(Rect::from(origin, size));
    }
    // The first restore from maximized returns the window to this rectangle.
    state->restore_rect = state->rect;

    WindowHandle const handle = state->handle;
    if (parent)
        parent->children.push_back(handle);
    // The window is in the map and in its parent's child list before the observers hear of it, so
    // they can read it back.
    m_windows.emplace(handle, std::move(state));
    notify([handle](DesktopObserver& observer) { observer.window_created(handle); });

    // A create handler may destroy the window. Creation then fails, and neither the size nor the
    // move message is sent.
    send_message(handle, CreateMessage {});
    if (!is_window(handle))
        return failure("The window was destroyed during creation. (0x578)");
    send_message(handle, SizeMessage { SizeKind::Restored, client_size(handle) });
    send_message(handle, MoveMessage { client_to_screen(handle, { 0, 0 }) });
    // The window is looked up again because the size and move handlers may also have destroyed it.
    auto* created = find(handle);
    // A window that does not activate is shown without taking the focus.
    if (created && (created->style & style::VISIBLE) && !(created->style & style::CHILD) && !(created->extended_style & extended_style::NO_ACTIVATE))
        change_focus(handle);
    return handle;
}

void VirtualDesktop::destroy_window(WindowHandle window)
{
    auto* state = find(window);
    // The flag stops re-entry. A destroy handler, a child or an owned window that calls
    // destroy_window on this window again returns here.
    if (!state || state->destroying)
        return;
    state->destroying = true;
    // The system tells the window before its children, then frees them children first.
    send_message(window, DestroyMessage {});
    // The loop walks a copy, because each child's destruction erases the child from this vector.
    for (WindowHandle child : std::vector<WindowHandle>(state->children))
        destroy_window(child);
    // Owned windows go with their owner.
    std::vector<WindowHandle> owned;
    // Owned windows are collected first, because destroying them erases entries from the map this
    // loop walks.
    for (auto const& [handle, other] : m_windows) {
        if (other->owner == window)
            owned.push_back(handle);
    }
    for (WindowHandle owned_window : owned)
        destroy_window(owned_window);
    // The window is looked up again after the messages and the recursive destruction above.
    state = find(window);
    if (!state)
        return;
    if (state->parent != NO_WINDOW) {
        if (auto* parent = find(state->parent))
            std::erase(parent->children, window);
    }
    // The focus is dropped without a focus message or a focus_changed notification.
    if (m_focused == window)
        m_focused = NO_WINDOW;
    // The window takes its menu bar with it; its accelerator table belongs to the program.
    if (state->menu != NO_MENU)
        destroy_menu(state->menu);
    // Observers hear of the destruction while the record still exists; the erase comes after the
    // notification.
    notify([window](DesktopObserver& observer) { observer.window_destroyed(window); });
    m_windows.erase(window);
}

bool VirtualDesktop::is_window(WindowHandle window) const
{
    return find(window) != nullptr;
}

void VirtualDesktop::set_window_subclass(WindowHandle window, uint32_t subclass_id, WindowProcedure procedure)
{
    auto* state = find(window);
    if (!state)
        return;
    // Setting an existing id replaces its procedure where it stands in the chain. A new id is
    // appended, which makes it the newest and the first to run.
    for (auto& [id, existing] : state->subclasses) {
        if (id == subclass_id) {
            existing = std::move(procedure);
            return;
        }
    }
    state->subclasses.emplace_back(subclass_id, std::move(procedure));
}

bool VirtualDesktop::has_window_subclass(WindowHandle window, uint32_t subclass_id) const
{
    auto const* state = find(window);
    return state && std::ranges::any_of(state->subclasses, [&](auto const& entry) { return entry.first == subclass_id; });
}

void VirtualDesktop::send_message(WindowHandle window, Message const& message)
{
    if (!find(window))
        return;
    // Delivery is synchronous: the whole chain has run when this returns. A message to an unknown
    // window is dropped.
    run_chain(window, message, 0);
}

// Subclasses run newest first; after them the class procedure, then the default one.
void VirtualDesktop::run_chain(WindowHandle window, Message const& message, size_t depth)
{
    auto* state = find(window);
    if (!state)
        return;
    size_t const subclass_count = state->subclasses.size();
    // Each procedure gets a next that runs the chain one step deeper. A procedure that never calls
    // next ends the chain, and the default handling (closing) then does not happen.
    NextProcedure next = [this, window, depth](Message const& forwarded) { run_chain(window, forwarded, depth + 1); };
    if (depth < subclass_count) {
        // Example with subclasses [A, B]: depth 0 runs B, depth 1 runs A, depth 2 runs the class
        // procedure and depth 3 the default. The procedure is copied out before the call, because
        // the call may change the subclass list or destroy the window.
        auto procedure = state->subclasses[subclass_count - 1 - depth].second;
        procedure(window, message, next);
        return;
    }
    if (depth == subclass_count) {
        auto it = m_classes.find(state->class_name);
        if (it != m_classes.end() && it->second.procedure) {
            auto procedure = it->second.procedure;
            procedure(window, message, next);
            return;
        }
    }
    // This is also reached at depth equal to the subclass count when the class has no procedure.
    default_procedure(window, message);
}

void VirtualDesktop::default_procedure(WindowHandle window, Message const& message)
{
    // Closing destroys the window only when the message gets this far down the chain.
    if (std::holds_alternative<CloseMessage>(message))
        destroy_window(window);
}

Rect VirtualDesktop::window_rect(WindowHandle window) const
{
    auto const* state = find(window);
    if (!state)
        return {};
    if (state->parent == NO_WINDOW)
        return state->rect;
    // Children have no frame, so their outer rectangle is their client area given in screen
    // coordinates.
    return client_rect_in_screen(*state);
}

Size VirtualDesktop::client_size(WindowHandle window) const
{
    auto const* state = find(window);
    if (!state)
        return {};
    Rect const client = client_rect_in_screen(*state);
    return { client.width(), client.height() };
}

Point VirtualDesktop::client_to_screen(WindowHandle window, Point point) const
{
    auto const* state = find(window);
    // An unknown window leaves the point unchanged.
    if (!state)
        return point;
    Rect const client = client_rect_in_screen(*state);
    return { client.left + point.x, client.top + point.y };
}

void VirtualDesktop::apply_rect(WindowState& state, Rect rect)
{
    // restore_rect is not changed here; the callers decide when to update it.
    rect = within_coordinate_range(rect);
    WindowHandle const handle = state.handle;
    Rect const old_rect = state.rect;
    state.rect = rect;
    // The order is: store the rectangle, tell the observers, then send the size and move messages.
    // The size message goes out only when the width or height changes, and the move message only
    // when the origin moves.
    if (old_rect != rect)
        notify([handle](DesktopObserver& observer) { observer.window_rect_changed(handle); });
    if (old_rect.width() != rect.width() || old_rect.height() != rect.height()) {
        SizeKind const kind = state.maximized ? SizeKind::Maximized : SizeKind::Restored;
        send_message(handle, SizeMessage { kind, client_size(handle) });
    }
    // The size handler may have destroyed the window.
    if (!find(handle))
        return;
    if (old_rect.left != rect.left || old_rect.top != rect.top)
        send_message(handle, MoveMessage { client_to_screen(handle, { 0, 0 }) });

    // A top-level window whose largest part lands on a monitor of another DPI is told so,
    // with the rectangle the system suggests at the new DPI.
    auto* moved = find(handle);
    if (!moved || moved->parent != NO_WINDOW)
        return;
    auto const monitor = monitor_info(monitor_from_window(handle, MonitorFallback::Nearest));
    if (monitor && monitor->dpi != moved->dpi) {
        uint32_t const old_dpi = moved->dpi;
        moved->dpi = monitor->dpi;
        Rect suggested = moved->rect;
        // Example: a window 800 wide moved from a 96-DPI monitor to a 144-DPI one is offered a
        // width of 1200, measured from the same left edge. The window's own DPI is updated before
        // the message is sent.
        suggested.right = suggested.left + static_cast<int32_t>(std::lround(double(suggested.width()) * monitor->dpi / old_dpi));
        suggested.bottom = suggested.top + static_cast<int32_t>(std::lround(double(suggested.height()) * monitor->dpi / old_dpi));
        send_message(handle, DpiChangedMessage { monitor->dpi, suggested });
    }
}

void VirtualDesktop::set_window_rect(WindowHandle window, Rect rect)
{
    auto* state = find(window);
    if (!state)
        return;
    // While a window is maximized or minimized, moves do not overwrite the rectangle a restore
    // returns to.
    if (!state->maximized && !state->minimized)
        state->restore_rect = within_coordinate_range(rect);
    apply_rect(*state, rect);
}

void VirtualDesktop::show_window(WindowHandle window, ShowCommand command)
{
    apply_show(window, command);
    // Observers hear a single state change after all the messages that apply_show sent, unless the
    // window was destroyed along the way.
    if (is_window(window))
        notify([window](DesktopObserver& observer) { observer.window_state_changed(window); });
}

void VirtualDesktop::apply_show(WindowHandle window, ShowCommand command)
{
    auto* state = find(window);
    if (!state)
        return;
    switch (command) {
    case ShowCommand::Hide:
        state->style &= ~style::VISIBLE;
        // Focus leaves only when this exact window holds it; a focused child of a hidden window
        // keeps the focus.
        if (m_focused == window)
            change_focus(NO_WINDOW);
        return;
    case ShowCommand::Show:
    case ShowCommand::ShowNoActivate: {
        bool const was_visible = state->style & style::VISIBLE;
        state->style |= style::VISIBLE;
        // Only a hidden top-level window that is shown with Show takes the focus. ShowNoActivate,
        // or showing a window that is already visible, leaves the focus where it is.
        if (!was_visible && command == ShowCommand::Show && state->parent == NO_WINDOW)
            change_focus(window);
        return;
    }
    case ShowCommand::Minimize:
        if (state->minimized)
            return;
        // The rectangle is kept; client_rect_in_screen then reports an empty client area, which
        // matches the zero size sent here.
        state->minimized = true;
        state->style |= style::VISIBLE;
        send_message(window, SizeMessage { SizeKind::Minimized, {} });
        if (m_focused == window)
            change_focus(NO_WINDOW);
        return;
    case ShowCommand::Maximize: {
        // A minimized window that is also maximized gets through this check, so it returns to its
        // maximized state.
        if (state->maximized && !state->minimized)
            return;
        state->style |= style::VISIBLE;
        bool const was_minimized = state->minimized;
        state->minimized = false;
        // restore_rect is saved only when the window comes from its normal state. A maximized
        // window that was minimized keeps the rectangle it had before maximizing.
        if (!state->maximized)
            state->restore_rect = state->rect;
        state->maximized = true;
        auto const monitor = *monitor_info(monitor_from_window(window, MonitorFallback::Nearest));
        // A maximized window's side frame lies outside the work area; its caption inside.
        Rect const insets = frame_insets(*state);
        // Example: with work area {0,0,1920,1040} and insets {8,51,8,8} the rectangle is
        // {-8,-8,1928,1048}. The top edge moves up by the side thickness only.
        Rect const maximized { monitor.work_area.left - insets.left, monitor.work_area.top - insets.left,
            monitor.work_area.right + insets.right, monitor.work_area.bottom + insets.bottom };
        // apply_rect would see no change in this case and send nothing, so the size message is
        // sent here instead.
        if (was_minimized && state->rect == maximized)
            send_message(window, SizeMessage { SizeKind::Maximized, client_size(window) });
        else
            apply_rect(*state, maximized);
        return;
    }
    case ShowCommand::Restore: {
        state->style |= style::VISIBLE;
        // Leaving the minimized state returns the window to maximized or normal, whichever flag it
        // still has, without moving it.
        if (state->minimized) {
            state->minimized = false;
            send_message(window, SizeMessage { state->maximized ? SizeKind::Maximized : SizeKind::Restored, client_size(window) });
            return;
        }
        if (!state->maximized)
            return;
        state->maximized = false;
        // One size message for the restore: the new rectangle's when the size changes,
        // else one that tells the window it is no longer maximized.
        Rect const maximized_rect = state->rect;
        Rect const restore_rect = state->restore_rect;
        apply_rect(*state, restore_rect);
        // apply_rect sends a size message only when the size changes, so an equal size needs the
        // one sent here.
        bool const same_size = maximized_rect.width() == restore_rect.width() && maximized_rect.height() == restore_rect.height();
        if (same_size && find(window))
            send_message(window, SizeMessage { SizeKind::Restored, client_size(window) });
        return;
    }
    }
}

bool VirtualDesktop::is_visible(WindowHandle window) const
{
    // A window is visible only when it and every ancestor carry the visible style.
    for (auto const* state = find(window); state; state = find(state->parent)) {
        if (!(state->style & style::VISIBLE))
            return false;
        if (state->parent == NO_WINDOW)
            return true;
    }
    return false;
}

bool VirtualDesktop::is_minimized(WindowHandle window) const
{
    auto const* state = find(window);
    return state && state->minimized;
}

bool VirtualDesktop::is_maximized(WindowHandle window) const
{
    auto const* state = find(window);
    // A minimized window does not read as maximized, even while its maximized flag is kept for a
    // later restore.
    return state && state->maximized && !state->minimized;
}

bool VirtualDesktop::is_enabled(WindowHandle window) const
{
    auto const* state = find(window);
    return state && !(state->style & style::DISABLED);
}

void VirtualDesktop::enable_window(WindowHandle window, bool enabled)
{
    if (auto* state = find(window)) {
        if (enabled)
            state->style &= ~style::DISABLED;
        else
            state->style |= style::DISABLED;
        // Observers hear of the change even when the window already had the state asked for.
        notify([window](DesktopObserver& observer) { observer.window_state_changed(window); });
    }
}

uint32_t VirtualDesktop::window_style(WindowHandle window) const
{
    auto const* state = find(window);
    if (!state)
        return 0;
    uint32_t style = state->style;
    // The minimize and maximize bits come from the flags; the stored style never carries them.
    if (state->minimized)
        style |= style::MINIMIZE;
    if (state->maximized)
        style |= style::MAXIMIZE;
    return style;
}

uint32_t VirtualDesktop::window_extended_style(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->extended_style : 0;
}

std::u16string VirtualDesktop::window_text(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->text : std::u16string {};
}

void VirtualDesktop::set_window_text(WindowHandle window, std::string const& text)
{
    if (auto* state = find(window)) {
        state->text = utf8_to_utf16(text);
        notify([window](DesktopObserver& observer) { observer.window_text_changed(window); });
    }
}

void VirtualDesktop::set_window_icon(WindowHandle window, std::shared_ptr<Image const> icon)
{
    if (auto* state = find(window)) {
        state->icon = std::move(icon);
        notify([window](DesktopObserver& observer) { observer.window_icon_changed(window); });
    }
}

WindowHandle VirtualDesktop::parent(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->parent : NO_WINDOW;
}

std::string VirtualDesktop::class_name(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->class_name : std::string {};
}

std::string VirtualDesktop::window_name(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->window_name : std::string {};
}

std::vector<WindowHandle> VirtualDesktop::children(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->children : std::vector<WindowHandle> {};
}

void VirtualDesktop::change_focus(WindowHandle window)
{
    if (m_focused == window)
        return;
    WindowHandle const previous = m_focused;
    m_focused = window;
    // Observers hear first, then the old window loses the focus. The new window gains it only if
    // the focus still rests on it, because the losing window's handler may have moved the focus
    // elsewhere.
    notify([window](DesktopObserver& observer) { observer.focus_changed(window); });
    if (previous != NO_WINDOW)
        send_message(previous, FocusMessage { false });
    if (window != NO_WINDOW && m_focused == window)
        send_message(window, FocusMessage { true });
}

void VirtualDesktop::set_focus(WindowHandle window)
{
    // An unknown handle is ignored; NO_WINDOW clears the focus.
    if (window == NO_WINDOW || find(window))
        change_focus(window);
}

WindowHandle VirtualDesktop::focused_window() const
{
    return m_focused;
}

void VirtualDesktop::set_dark_title_bar(WindowHandle window, bool dark)
{
    if (auto* state = find(window))
        state->dark_title_bar = dark;
}

// ^ Driver: what the user does to windows

void VirtualDesktop::click_close_box(WindowHandle window)
{
    // The close message is posted, not sent, so it is handled from the queue. A procedure that
    // does not pass it on keeps the window open.
    post_message(window, CloseMessage {});
}

void VirtualDesktop::user_size(WindowHandle window, Rect rect)
{
    auto* state = find(window);
    if (!state)
        return;
    auto const& limits = state->size_limits;
    int32_t width = rect.width();
    int32_t height = rect.height();
    // The limits are outer sizes with the system's frame; a window manager's frame of
    // another thickness holds the client area to the same sizes.
    Size extra {};
    if (state->drawn_frame) {
        // Sizing an empty rectangle gives width = 2 × side and height = top + side. Example: a
        // system frame of 16 by 59 and a drawn frame of {1,32,1,1} give extra = {-14,-26}, so a
        // minimum width of 300 becomes 286.
        Rect const system = adjust_window_rect({}, state->style, state->extended_style, state->menu != NO_MENU, state->dpi);
        Rect const& drawn = *state->drawn_frame;
        extra = { drawn.left + drawn.right - system.width(), drawn.top + drawn.bottom - system.height() };
    }
    if (limits.minimum) {
        width = std::max(width, moved_limit(limits.minimum->width, extra.width));
        height = std::max(height, moved_limit(limits.minimum->height, extra.height));
    }
    // The maximum is applied after the minimum, so when the two conflict the maximum wins.
    if (limits.maximum) {
        width = std::min(width, moved_limit(limits.maximum->width, extra.width));
        height = std::min(height, moved_limit(limits.maximum->height, extra.height));
    }
    set_window_rect(window, Rect::from(rect.origin(), { width, height }));
}

void VirtualDesktop::user_set_window_rect(WindowHandle window, Rect rect)
{
    // The user_ methods post tasks instead of acting at once; the changes run in order from the
    // desktop's queue.
    post_task([this, window, rect] { user_size(window, rect); });
}

void VirtualDesktop::user_resize_client(WindowHandle window, Size client)
{
    post_task([this, window, client] {
        auto* state = find(window);
        if (!state)
            return;
        Rect const insets = frame_insets(*state);
        Rect rect = state->rect;
        // The new outer size is the asked client size plus the current frame insets, from the same
        // origin; the size limits then apply as for any user sizing.
        rect.right = rect.left + client.width + insets.left + insets.right;
        rect.bottom = rect.top + client.height + insets.top + insets.bottom;
        user_size(window, rect);
    });
}

void VirtualDesktop::user_move(WindowHandle window, Point outer_origin)
{
    post_task([this, window, outer_origin] {
        auto* state = find(window);
        if (!state)
            return;
        // A move keeps the window's current outer size.
        set_window_rect(window, Rect::from(outer_origin, { state->rect.width(), state->rect.height() }));
    });
}

void VirtualDesktop::user_focus(WindowHandle window)
{
    // A click on a window that does not activate leaves the focus where it is.
    post_task([this, window] {
        // The focus goes to the window that was clicked, which may be a child; the no-activate
        // style is checked on its top-level window.
        if (auto const* state = find(top_level_of(window)); state && !(state->extended_style & extended_style::NO_ACTIVATE))
            set_focus(window);
    });
}

void VirtualDesktop::user_activate(WindowHandle window)
{
    post_task([this, window] {
        // Nothing happens when the focused window already has this window as its top level, so a
        // focused child keeps the focus.
        if (find(window) && top_level_of(m_focused) != window)
            change_focus(window);
    });
}

void VirtualDesktop::user_deactivate(WindowHandle window)
{
    post_task([this, window] {
        // The focus is cleared only when it lies within this window.
        if (window != NO_WINDOW && top_level_of(m_focused) == window)
            change_focus(NO_WINDOW);
    });
}

void VirtualDesktop::change_window_frame(WindowHandle window, std::optional<Rect> insets)
{
    post_task([this, window, insets] {
        auto* state = find(window);
        // Only top-level windows take a drawn frame, and insets equal to the current ones change
        // nothing.
        if (!state || state->parent != NO_WINDOW || state->drawn_frame == insets)
            return;
        // The client area is measured before the insets change; the outer rectangle is then
        // rebuilt around it, so the content stays in place. Example: client {100,151,900,751} with
        // insets {1,32,1,1} gives {99,119,901,752}.
        Rect const client = client_rect_in_screen(*state);
        state->drawn_frame = insets;
        // A minimized window only stores the insets; its rectangle is rebuilt around them once it
        // is shown again.
        if (state->minimized)
            return;
        Rect const frame = frame_insets(*state);
        Rect const rect { client.left - frame.left, client.top - frame.top, client.right + frame.right, client.bottom + frame.bottom };
        if (!state->maximized)
            state->restore_rect = rect;
        apply_rect(*state, rect);
    });
}

void VirtualDesktop::user_show(WindowHandle window, ShowCommand command)
{
    post_task([this, window, command] { show_window(window, command); });
}

void VirtualDesktop::user_focus_elsewhere()
{
    post_task([this] { change_focus(NO_WINDOW); });
}

std::vector<WindowHandle> VirtualDesktop::top_level_windows() const
{
    std::vector<WindowHandle> windows;
    for (auto const& [handle, state] : m_windows) {
        if (state->parent == NO_WINDOW)
            windows.push_back(handle);
    }
    return windows;
}

bool VirtualDesktop::has_dark_title_bar(WindowHandle window) const
{
    auto const* state = find(window);
    return state && state->dark_title_bar;
}

void VirtualDesktop::expect_native_window(std::string const& name)
{
    // Nothing is stored; observers alone learn of the name.
    notify([&name](DesktopObserver& observer) { observer.native_window_expected(name); });
}

void VirtualDesktop::show_native_window(uint64_t host_window, std::string const& name)
{
    // The host window value is used directly as a window handle; an unknown one is ignored.
    if (auto* state = find(static_cast<WindowHandle>(host_window))) {
        state->native_window_name = name;
        notify([window = state->handle](DesktopObserver& observer) { observer.native_window_changed(window); });
    }
}

std::optional<std::string> VirtualDesktop::native_window_name(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->native_window_name : std::nullopt;
}

bool VirtualDesktop::is_drop_target(WindowHandle window) const
{
    auto const* state = find(window);
    return state && state->drop_target;
}

std::shared_ptr<Image const> VirtualDesktop::window_icon(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->icon : nullptr;
}

void VirtualDesktop::set_size_limits(WindowHandle window, SizeLimits limits)
{
    // Observers are told only when the limits really changed.
    if (set_field(find(window), &WindowState::size_limits, limits))
        notify([window](DesktopObserver& observer) { observer.window_hints_changed(window); });
}

void VirtualDesktop::set_always_on_bottom(WindowHandle window, bool on_bottom)
{
    if (set_field(find(window), &WindowState::always_on_bottom, on_bottom))
        notify([window](DesktopObserver& observer) { observer.window_hints_changed(window); });
}

void VirtualDesktop::start_move_drag(WindowHandle window)
{
    // The virtual pointer has no buttons to hold: only a real one moves the window.
    auto* host = m_modal_host.load();
    auto const* state = find(window);
    if (host && state && state->parent == NO_WINDOW)
        host->start_move_drag(window);
}

void VirtualDesktop::set_content_protected(WindowHandle window, bool content_protected)
{
    // Content protection and the shadow are only stored; no observer hears of them.
    set_field(find(window), &WindowState::content_protected, content_protected);
}

void VirtualDesktop::set_shadow(WindowHandle window, bool shadow)
{
    set_field(find(window), &WindowState::shadow, shadow);
}

SizeLimits VirtualDesktop::size_limits(WindowHandle window) const
{
    return field_of(find(window), &WindowState::size_limits);
}

bool VirtualDesktop::is_always_on_bottom(WindowHandle window) const
{
    return field_of(find(window), &WindowState::always_on_bottom);
}

bool VirtualDesktop::is_content_protected(WindowHandle window) const
{
    return field_of(find(window), &WindowState::content_protected);
}

bool VirtualDesktop::has_shadow(WindowHandle window) const
{
    return field_of(find(window), &WindowState::shadow);
}

WindowHandle VirtualDesktop::owner(WindowHandle window) const
{
    // A window that is gone reports NO_WINDOW as its owner.
    return field_of(find(window), &WindowState::owner, NO_WINDOW);
}

}
