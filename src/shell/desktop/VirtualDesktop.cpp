#include "shell/desktop/VirtualDesktop.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <ranges>
#include <unistd.h>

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
constexpr int32_t TASK_BAR_HEIGHT = 40;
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
    auto const clamp = [](int32_t value) { return std::clamp(value, LOWEST_COORDINATE, HIGHEST_COORDINATE); };
    Point const origin { clamp(rect.left), clamp(rect.top) };
    Rect const moved = Rect::from(origin, { rect.width(), rect.height() });
    return { origin.x, origin.y, clamp(moved.right), clamp(moved.bottom) };
}

}

struct VirtualDesktop::WindowState {
    WindowHandle handle { NO_WINDOW };
    std::string class_name;
    std::string window_name;
    std::u16string text;
    uint32_t style { 0 };
    uint32_t extended_style { 0 };
    WindowHandle parent { NO_WINDOW };
    std::vector<WindowHandle> children;
    Rect rect;
    Rect restore_rect;
    uint32_t dpi { DEFAULT_DPI };
    bool minimized { false };
    bool maximized { false };
    MenuHandle menu { NO_MENU };
    AcceleratorTableHandle accelerators { NO_ACCELERATOR_TABLE };
    std::optional<MenuBarColors> menu_bar_colors;
    std::optional<uint32_t> hot_menu_bar_item;
    std::optional<PaintedMenuBar> painted_menu_bar;
    uint32_t menu_bar_draws { 0 };
    bool dark_title_bar { false };
    bool drop_target { false };
    bool destroying { false };
    std::shared_ptr<Image const> icon;
    // Installed subclasses, oldest first; the newest runs first.
    std::vector<std::pair<uint32_t, WindowProcedure>> subclasses;
};

struct VirtualDesktop::MenuState {
    bool popup { false };
    std::vector<MenuItemInfo> items;
};

struct VirtualDesktop::QueueItem {
    WindowHandle window { NO_WINDOW };
    std::optional<Message> message;
    std::move_only_function<void()> task;
};

MonitorInfo VirtualDesktop::default_monitor()
{
    return MonitorInfo {
        .name = "\\\\.\\DISPLAY1",
        .rect = { 0, 0, 1920, 1080 },
        .work_area = { 0, 0, 1920, 1080 - TASK_BAR_HEIGHT },
        .dpi = DEFAULT_DPI,
        .primary = true,
    };
}

VirtualDesktop::VirtualDesktop()
    : VirtualDesktop(Options {})
{
}

VirtualDesktop::VirtualDesktop(Options options)
    : m_options(std::move(options))
    , m_host_profile(m_options.host_environment ? paths::HostProfile(*m_options.host_environment) : paths::HostProfile::from_process_environment())
{
    if (m_options.monitors.empty())
        m_options.monitors.push_back(default_monitor());
}

VirtualDesktop::~VirtualDesktop() = default;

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
    if (m_classes.contains(window_class.name))
        return failure("Class already exists. (0x582)");
    auto name = window_class.name;
    m_classes.emplace(std::move(name), std::move(window_class));
    return {};
}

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
    if ((style & style::CAPTION) == style::CAPTION)
        top += scale_for_dpi(CAPTION_HEIGHT, dpi);
    if (has_menu)
        top += scale_for_dpi(MENU_HEIGHT, dpi);
    return { client.left - side, client.top - top, client.right + side, client.bottom + side };
}

Rect VirtualDesktop::frame_insets(WindowState const& state) const
{
    Rect const outer = adjust_window_rect({ 0, 0, 0, 0 }, state.style, state.extended_style, state.menu != NO_MENU, state.dpi);
    return { -outer.left, -outer.top, outer.right, outer.bottom };
}

Rect VirtualDesktop::client_rect_in_screen(WindowState const& state) const
{
    Rect rect = state.rect;
    if (state.parent != NO_WINDOW) {
        if (auto const* parent = find(state.parent)) {
            Rect const parent_client = client_rect_in_screen(*parent);
            rect = { rect.left + parent_client.left, rect.top + parent_client.top, rect.right + parent_client.left, rect.bottom + parent_client.top };
        }
        return rect;
    }
    if (state.minimized)
        return { rect.left, rect.top, rect.left, rect.top };
    Rect const insets = frame_insets(state);
    Rect client { rect.left + insets.left, rect.top + insets.top, rect.right - insets.right, rect.bottom - insets.bottom };
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

Point VirtualDesktop::next_cascade_position(MonitorInfo const& monitor)
{
    // The system staggers windows that do not choose a position, wrapping after a few.
    int32_t const step = scale_for_dpi(CASCADE_STEP, monitor.dpi);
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

    auto state = std::make_unique<WindowState>();
    state->handle = m_next_handle;
    m_next_handle += 0x10;
    state->class_name = parameters.class_name;
    state->window_name = parameters.title;
    state->text = utf8_to_utf16(parameters.title);
    state->style = parameters.style;
    state->extended_style = parameters.extended_style;
    state->parent = parameters.parent;
    state->icon = parameters.icon;

    if (state->style & style::CHILD) {
        state->dpi = parent->dpi;
        Point const origin = parameters.position.value_or(Point {});
        Size const size = parameters.size.value_or(Size {});
        state->rect = within_coordinate_range(Rect::from(origin, size));
    } else {
        MonitorHandle monitor = parameters.position ? monitor_from_point(*parameters.position, MonitorFallback::Primary) : monitor_from_point({ 0, 0 }, MonitorFallback::Primary);
        auto const info = *monitor_info(monitor);
        state->dpi = info.dpi;
        Point const origin = parameters.position.value_or(next_cascade_position(info));
        Size const size = parameters.size.value_or(Size { info.work_area.width() * 3 / 4, info.work_area.height() * 3 / 4 });
        state->rect = within_coordinate_range(Rect::from(origin, size));
    }
    state->restore_rect = state->rect;

    WindowHandle const handle = state->handle;
    if (parent)
        parent->children.push_back(handle);
    m_windows.emplace(handle, std::move(state));

    send_message(handle, CreateMessage {});
    if (!is_window(handle))
        return failure("The window was destroyed during creation. (0x578)");
    send_message(handle, SizeMessage { SizeKind::Restored, client_size(handle) });
    send_message(handle, MoveMessage { client_to_screen(handle, { 0, 0 }) });
    auto* created = find(handle);
    if (created && (created->style & style::VISIBLE) && !(created->style & style::CHILD))
        change_focus(handle);
    return handle;
}

void VirtualDesktop::destroy_window(WindowHandle window)
{
    auto* state = find(window);
    if (!state || state->destroying)
        return;
    state->destroying = true;
    // The system tells the window before its children, then frees them children first.
    send_message(window, DestroyMessage {});
    for (WindowHandle child : std::vector<WindowHandle>(state->children))
        destroy_window(child);
    state = find(window);
    if (!state)
        return;
    if (state->parent != NO_WINDOW) {
        if (auto* parent = find(state->parent))
            std::erase(parent->children, window);
    }
    if (m_focused == window)
        m_focused = NO_WINDOW;
    // The window takes its menu bar with it; its accelerator table belongs to the program.
    if (state->menu != NO_MENU)
        destroy_menu(state->menu);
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
    run_chain(window, message, 0);
}

// Subclasses run newest first; after them the class procedure, then the default one.
void VirtualDesktop::run_chain(WindowHandle window, Message const& message, size_t depth)
{
    auto* state = find(window);
    if (!state)
        return;
    size_t const subclass_count = state->subclasses.size();
    NextProcedure next = [this, window, depth](Message const& forwarded) { run_chain(window, forwarded, depth + 1); };
    if (depth < subclass_count) {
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
    default_procedure(window, message);
}

void VirtualDesktop::default_procedure(WindowHandle window, Message const& message)
{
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
    if (!state)
        return point;
    Rect const client = client_rect_in_screen(*state);
    return { client.left + point.x, client.top + point.y };
}

void VirtualDesktop::apply_rect(WindowState& state, Rect rect)
{
    rect = within_coordinate_range(rect);
    WindowHandle const handle = state.handle;
    Rect const old_rect = state.rect;
    state.rect = rect;
    if (old_rect.width() != rect.width() || old_rect.height() != rect.height()) {
        SizeKind const kind = state.maximized ? SizeKind::Maximized : SizeKind::Restored;
        send_message(handle, SizeMessage { kind, client_size(handle) });
    }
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
    if (!state->maximized && !state->minimized)
        state->restore_rect = within_coordinate_range(rect);
    apply_rect(*state, rect);
}

void VirtualDesktop::show_window(WindowHandle window, ShowCommand command)
{
    auto* state = find(window);
    if (!state)
        return;
    switch (command) {
    case ShowCommand::Hide:
        state->style &= ~style::VISIBLE;
        if (m_focused == window)
            change_focus(NO_WINDOW);
        return;
    case ShowCommand::Show:
    case ShowCommand::ShowNoActivate: {
        bool const was_visible = state->style & style::VISIBLE;
        state->style |= style::VISIBLE;
        if (!was_visible && command == ShowCommand::Show && state->parent == NO_WINDOW)
            change_focus(window);
        return;
    }
    case ShowCommand::Minimize:
        if (state->minimized)
            return;
        state->minimized = true;
        state->style |= style::VISIBLE;
        send_message(window, SizeMessage { SizeKind::Minimized, {} });
        if (m_focused == window)
            change_focus(NO_WINDOW);
        return;
    case ShowCommand::Maximize: {
        if (state->maximized && !state->minimized)
            return;
        state->style |= style::VISIBLE;
        bool const was_minimized = state->minimized;
        state->minimized = false;
        if (!state->maximized)
            state->restore_rect = state->rect;
        state->maximized = true;
        auto const monitor = *monitor_info(monitor_from_window(window, MonitorFallback::Nearest));
        // A maximized window's side frame lies outside the work area; its caption inside.
        Rect const insets = frame_insets(*state);
        Rect const maximized { monitor.work_area.left - insets.left, monitor.work_area.top - insets.left,
            monitor.work_area.right + insets.right, monitor.work_area.bottom + insets.bottom };
        if (was_minimized && state->rect == maximized)
            send_message(window, SizeMessage { SizeKind::Maximized, client_size(window) });
        else
            apply_rect(*state, maximized);
        return;
    }
    case ShowCommand::Restore: {
        state->style |= style::VISIBLE;
        if (state->minimized) {
            state->minimized = false;
            send_message(window, SizeMessage { state->maximized ? SizeKind::Maximized : SizeKind::Restored, client_size(window) });
            return;
        }
        if (!state->maximized)
            return;
        state->maximized = false;
        apply_rect(*state, state->restore_rect);
        if (auto* restored = find(window); restored)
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
    }
}

uint32_t VirtualDesktop::window_style(WindowHandle window) const
{
    auto const* state = find(window);
    if (!state)
        return 0;
    uint32_t style = state->style;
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
    if (auto* state = find(window))
        state->text = utf8_to_utf16(text);
}

void VirtualDesktop::set_window_icon(WindowHandle window, std::shared_ptr<Image const> icon)
{
    if (auto* state = find(window))
        state->icon = std::move(icon);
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
    if (previous != NO_WINDOW)
        send_message(previous, FocusMessage { false });
    if (window != NO_WINDOW && m_focused == window)
        send_message(window, FocusMessage { true });
}

void VirtualDesktop::set_focus(WindowHandle window)
{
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

std::vector<MonitorHandle> VirtualDesktop::monitors() const
{
    std::vector<MonitorHandle> handles;
    for (size_t index = 0; index < m_options.monitors.size(); ++index)
        handles.push_back(index + 1);
    return handles;
}

std::optional<MonitorInfo> VirtualDesktop::monitor_info(MonitorHandle monitor) const
{
    if (monitor == 0 || monitor > m_options.monitors.size())
        return std::nullopt;
    return m_options.monitors[monitor - 1];
}

MonitorHandle VirtualDesktop::monitor_from_point(Point point, MonitorFallback fallback) const
{
    MonitorHandle primary = 1;
    MonitorHandle nearest = 1;
    // Squared distances of far points pass the 64-bit range: they are compared as doubles.
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (size_t index = 0; index < m_options.monitors.size(); ++index) {
        auto const& monitor = m_options.monitors[index];
        if (monitor.rect.contains(point))
            return index + 1;
        if (monitor.primary)
            primary = index + 1;
        int64_t const dx = point.x < monitor.rect.left ? int64_t(monitor.rect.left) - point.x : (point.x >= monitor.rect.right ? int64_t(point.x) - monitor.rect.right + 1 : 0);
        int64_t const dy = point.y < monitor.rect.top ? int64_t(monitor.rect.top) - point.y : (point.y >= monitor.rect.bottom ? int64_t(point.y) - monitor.rect.bottom + 1 : 0);
        double const distance = double(dx) * double(dx) + double(dy) * double(dy);
        if (distance < nearest_distance) {
            nearest_distance = distance;
            nearest = index + 1;
        }
    }
    switch (fallback) {
    case MonitorFallback::Null:
        return 0;
    case MonitorFallback::Primary:
        return primary;
    case MonitorFallback::Nearest:
        return nearest;
    }
    return 0;
}

MonitorHandle VirtualDesktop::monitor_from_window(WindowHandle window, MonitorFallback fallback) const
{
    auto const* state = find(window);
    if (!state)
        return fallback == MonitorFallback::Null ? 0 : monitor_from_point({ 0, 0 }, MonitorFallback::Primary);
    Rect const rect = window_rect(window);
    int64_t best_area = 0;
    MonitorHandle best = 0;
    for (size_t index = 0; index < m_options.monitors.size(); ++index) {
        Rect const& monitor = m_options.monitors[index].rect;
        int64_t const width = std::max(0, std::min(rect.right, monitor.right) - std::max(rect.left, monitor.left));
        int64_t const height = std::max(0, std::min(rect.bottom, monitor.bottom) - std::max(rect.top, monitor.top));
        if (width * height > best_area) {
            best_area = width * height;
            best = index + 1;
        }
    }
    if (best != 0)
        return best;
    return monitor_from_point({ rect.left + rect.width() / 2, rect.top + rect.height() / 2 }, fallback);
}

uint32_t VirtualDesktop::dpi_for_window(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->dpi : DEFAULT_DPI;
}

Point VirtualDesktop::cursor_position() const
{
    return m_options.cursor;
}

Theme VirtualDesktop::system_theme() const
{
    return m_options.theme;
}

bool VirtualDesktop::enqueue(QueueItem item)
{
    {
        std::lock_guard lock(m_queue_mutex);
        if (m_quit)
            return false;
        m_queue.push_back(std::move(item));
    }
    m_queue_changed.notify_one();
    return true;
}

bool VirtualDesktop::post_task(std::move_only_function<void()> task)
{
    return enqueue(QueueItem { NO_WINDOW, std::nullopt, std::move(task) });
}

bool VirtualDesktop::post_message(WindowHandle window, Message message)
{
    return enqueue(QueueItem { window, std::move(message), nullptr });
}

void VirtualDesktop::post_quit(int exit_code)
{
    // Work still queued will never run: dropping it closes its reply channels, so threads
    // waiting on them wake with an error instead of waiting forever.
    std::deque<QueueItem> dropped;
    {
        std::lock_guard lock(m_queue_mutex);
        if (m_quit)
            return;
        m_quit = true;
        m_exit_code = exit_code;
        dropped.swap(m_queue);
    }
    m_queue_changed.notify_all();
}

size_t VirtualDesktop::queued_count() const
{
    std::lock_guard lock(m_queue_mutex);
    return m_queue.size();
}

bool VirtualDesktop::quit_posted() const
{
    std::lock_guard lock(m_queue_mutex);
    return m_quit;
}

int VirtualDesktop::exit_code() const
{
    std::lock_guard lock(m_queue_mutex);
    return m_exit_code;
}

void VirtualDesktop::dispatch(QueueItem& item)
{
    if (item.task) {
        item.task();
        return;
    }
    if (!item.message)
        return;
    if (auto const* key = std::get_if<KeyMessage>(&*item.message)) {
        deliver_key(item.window, key->virtual_key, key->pressed);
        return;
    }
    send_message(item.window, *item.message);
}

bool VirtualDesktop::pump_one()
{
    QueueItem item;
    {
        std::unique_lock lock(m_queue_mutex);
        m_queue_changed.wait(lock, [&] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return false;
        item = std::move(m_queue.front());
        m_queue.pop_front();
    }
    dispatch(item);
    return true;
}

bool VirtualDesktop::pump_pending()
{
    for (;;) {
        QueueItem item;
        {
            std::lock_guard lock(m_queue_mutex);
            if (m_quit)
                return false;
            if (m_queue.empty())
                return true;
            item = std::move(m_queue.front());
            m_queue.pop_front();
        }
        dispatch(item);
    }
}

DialogResult VirtualDesktop::show_task_dialog(TaskDialog const& dialog)
{
    // Any thread may show a dialog (a dialog of its own runs on a thread of its own); the
    // record of it is kept on the main thread.
    DialogResult result = DialogResult::Ok;
    bool activate_hyperlink = false;
    {
        std::lock_guard lock(m_queue_mutex);
        if (!m_dialog_answers.empty()) {
            std::tie(result, activate_hyperlink) = m_dialog_answers.front();
            m_dialog_answers.pop_front();
        }
    }
    if (activate_hyperlink && dialog.hyperlinks_enabled && dialog.on_hyperlink) {
        auto const start = dialog.content.find("href=\"");
        if (start != std::string::npos) {
            auto const end = dialog.content.find('"', start + 6);
            dialog.on_hyperlink(dialog.content.substr(start + 6, end - start - 6));
        }
    }
    if (result == DialogResult::Cancel && !dialog.allow_cancellation)
        result = DialogResult::Ok;
    if (std::this_thread::get_id() == m_main_thread)
        m_shown_dialogs.push_back({ dialog, result });
    else
        post_task([this, shown = ShownDialog { dialog, result }]() mutable { m_shown_dialogs.push_back(std::move(shown)); });
    return result;
}

void VirtualDesktop::shell_open(std::string const& target)
{
    m_opened_targets.push_back(target);
}

void VirtualDesktop::register_drop_target(WindowHandle window)
{
    if (auto* state = find(window))
        state->drop_target = true;
}

std::string VirtualDesktop::user_default_ui_locale_name() const
{
    return m_options.ui_locale_name;
}

// ^ Driver

void VirtualDesktop::click_close_box(WindowHandle window)
{
    post_message(window, CloseMessage {});
}

void VirtualDesktop::user_set_window_rect(WindowHandle window, Rect rect)
{
    post_task([this, window, rect] { set_window_rect(window, rect); });
}

void VirtualDesktop::user_resize_client(WindowHandle window, Size client)
{
    post_task([this, window, client] {
        auto* state = find(window);
        if (!state)
            return;
        Rect const insets = frame_insets(*state);
        Rect rect = state->rect;
        rect.right = rect.left + client.width + insets.left + insets.right;
        rect.bottom = rect.top + client.height + insets.top + insets.bottom;
        set_window_rect(window, rect);
    });
}

void VirtualDesktop::user_move(WindowHandle window, Point outer_origin)
{
    post_task([this, window, outer_origin] {
        auto* state = find(window);
        if (!state)
            return;
        set_window_rect(window, Rect::from(outer_origin, { state->rect.width(), state->rect.height() }));
    });
}

void VirtualDesktop::user_focus(WindowHandle window)
{
    post_task([this, window] { set_focus(window); });
}

void VirtualDesktop::user_focus_elsewhere()
{
    post_task([this] { change_focus(NO_WINDOW); });
}

void VirtualDesktop::change_monitor_dpi(MonitorHandle monitor, uint32_t dpi)
{
    post_task([this, monitor, dpi] {
        if (monitor == 0 || monitor > m_options.monitors.size())
            return;
        m_options.monitors[monitor - 1].dpi = dpi;
        for (WindowHandle window : top_level_windows()) {
            auto* state = find(window);
            if (!state || monitor_from_window(window, MonitorFallback::Nearest) != monitor || state->dpi == dpi)
                continue;
            uint32_t const old_dpi = state->dpi;
            state->dpi = dpi;
            Rect suggested = state->rect;
            suggested.right = suggested.left + static_cast<int32_t>(std::lround(double(suggested.width()) * dpi / old_dpi));
            suggested.bottom = suggested.top + static_cast<int32_t>(std::lround(double(suggested.height()) * dpi / old_dpi));
            send_message(window, DpiChangedMessage { dpi, suggested });
        }
    });
}

void VirtualDesktop::change_system_theme(Theme theme)
{
    post_task([this, theme] {
        m_options.theme = theme;
        for (WindowHandle window : top_level_windows())
            send_message(window, ThemeChangedMessage { theme });
    });
}

void VirtualDesktop::drag_files(WindowHandle window, DragKind kind, std::vector<std::string> paths, Point screen_point)
{
    post_task([this, window, kind, paths = std::move(paths), screen_point] {
        auto const* state = find(window);
        if (!state || !state->drop_target)
            return;
        Point const origin = client_to_screen(window, { 0, 0 });
        send_message(window, DragDropMessage { kind, paths, { screen_point.x - origin.x, screen_point.y - origin.y } });
    });
}

void VirtualDesktop::move_cursor(Point point)
{
    post_task([this, point] { m_options.cursor = point; });
}

void VirtualDesktop::answer_next_dialog(DialogResult result, bool activate_hyperlink_first)
{
    // Answers are consumed on the main thread by the next modal dialog; queueing them as a
    // task would come too late for a dialog that is already waiting, so they are stored now.
    std::lock_guard lock(m_queue_mutex);
    m_dialog_answers.emplace_back(result, activate_hyperlink_first);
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

// ^ Menus

namespace {

constexpr char const* INVALID_MENU = "Invalid menu handle. (0x579)";
constexpr char const* ITEM_NOT_FOUND = "A menu item was not found. (0x5B0)";

// The text a menu shows: the part before a tab, with the access-key marks taken out
// ("&&" stands for one "&").
std::string shown_text(std::string_view text)
{
    text = text.substr(0, text.find('\t'));
    std::string shown;
    for (size_t index = 0; index < text.size(); ++index) {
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
    if (it == m_menus.end() || (item.submenu != NO_MENU && !m_menus.contains(item.submenu)))
        return failure(INVALID_MENU);
    if (item.submenu == menu)
        return failure(INVALID_MENU);
    auto& items = it->second->items;
    items.insert(items.begin() + std::min<size_t>(position, items.size()), item);
    return {};
}

Result<void> VirtualDesktop::set_menu_item_info(MenuHandle menu, uint32_t position, MenuItemInfo const& item)
{
    auto it = m_menus.find(menu);
    if (it == m_menus.end() || (item.submenu != NO_MENU && !m_menus.contains(item.submenu)) || item.submenu == menu)
        return failure(INVALID_MENU);
    if (position >= it->second->items.size())
        return failure(ITEM_NOT_FOUND);
    it->second->items[position] = item;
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
    items.erase(items.begin() + position);
    return {};
}

uint32_t VirtualDesktop::menu_item_count(MenuHandle menu) const
{
    auto it = m_menus.find(menu);
    return it == m_menus.end() ? 0 : static_cast<uint32_t>(it->second->items.size());
}

std::optional<MenuItemInfo> VirtualDesktop::menu_item_info(MenuHandle menu, uint32_t position) const
{
    auto it = m_menus.find(menu);
    if (it == m_menus.end() || position >= it->second->items.size())
        return std::nullopt;
    return it->second->items[position];
}

Result<void> VirtualDesktop::set_menu(WindowHandle window, MenuHandle menu)
{
    auto* state = find(window);
    if (!state)
        return failure("Invalid window handle. (0x578)");
    if (state->style & style::CHILD)
        return failure("Child windows cannot have menus. (0x59C)");
    if (menu != NO_MENU && !is_menu(menu))
        return failure(INVALID_MENU);
    bool const had_bar = state->menu != NO_MENU;
    state->menu = menu;
    state->hot_menu_bar_item.reset();
    paint_menu_bar(*state);
    // The frame is recomputed with the bar: same outer rectangle, new client area.
    if (had_bar != (menu != NO_MENU) && !state->minimized) {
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

void VirtualDesktop::draw_menu_bar(WindowHandle window)
{
    if (auto* state = find(window))
        paint_menu_bar(*state);
}

void VirtualDesktop::set_menu_bar_colors(WindowHandle window, std::optional<MenuBarColors> colors)
{
    if (auto* state = find(window)) {
        state->menu_bar_colors = colors;
        paint_menu_bar(*state);
    }
}

void VirtualDesktop::paint_menu_bar(WindowState& state)
{
    if (state.menu == NO_MENU || !is_menu(state.menu)) {
        state.painted_menu_bar.reset();
        return;
    }
    ++state.menu_bar_draws;
    if (!state.menu_bar_colors) {
        state.painted_menu_bar.reset();
        return;
    }
    auto const& colors = *state.menu_bar_colors;
    PaintedMenuBar painted { .background = colors.background, .bottom_line = colors.bottom_line, .items = {} };
    auto const& items = m_menus.at(state.menu)->items;
    for (uint32_t position = 0; position < items.size(); ++position) {
        auto const& item = items[position];
        if (item.type == MenuItemType::Separator)
            continue;
        bool const hot = state.hot_menu_bar_item == position;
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
        if (item.enabled)
            return item;
        found_disabled = true;
    }
    return std::nullopt;
}

uint32_t VirtualDesktop::track_popup_menu(MenuHandle menu, Point screen_point, WindowHandle owner)
{
    if (!is_menu(menu) || !is_window(owner))
        return 0;
    PopupAnswer answer;
    {
        std::lock_guard lock(m_queue_mutex);
        if (!m_popup_answers.empty()) {
            answer = std::move(m_popup_answers.front());
            m_popup_answers.pop_front();
        }
    }
    if (answer.text)
        answer.command_id = find_menu_command(menu, *answer.text);
    uint32_t chosen = 0;
    if (answer.command_id) {
        bool disabled = false;
        if (find_enabled_command(menu, *answer.command_id, disabled))
            chosen = *answer.command_id;
    }
    m_shown_popups.push_back({ owner, screen_point, menu_tree(menu), chosen });
    return chosen;
}

AcceleratorTableHandle VirtualDesktop::create_accelerator_table(std::vector<AcceleratorEntry> const& entries)
{
    AcceleratorTableHandle const handle = m_next_accelerator_table;
    m_next_accelerator_table += 0x10;
    m_accelerator_tables.emplace(handle, entries);
    return handle;
}

void VirtualDesktop::destroy_accelerator_table(AcceleratorTableHandle table)
{
    m_accelerator_tables.erase(table);
}

void VirtualDesktop::set_window_accelerator_table(WindowHandle window, AcceleratorTableHandle table)
{
    if (auto* state = find(window))
        state->accelerators = table;
}

WindowHandle VirtualDesktop::top_level_of(WindowHandle window) const
{
    auto const* state = find(window);
    while (state && state->parent != NO_WINDOW)
        state = find(state->parent);
    return state ? state->handle : NO_WINDOW;
}

bool VirtualDesktop::set_foreground_window(WindowHandle window)
{
    WindowHandle const top = top_level_of(window);
    if (top == NO_WINDOW)
        return false;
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
    if (pressed)
        m_keys_down.insert(static_cast<uint16_t>(virtual_key));
    else
        m_keys_down.erase(static_cast<uint16_t>(virtual_key));
    if (target == NO_WINDOW)
        target = m_focused;
    if (!find(target))
        return;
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
        bool const in_menu = state->menu != NO_MENU && find_enabled_command(state->menu, entry.command_id, disabled);
        if (state->minimized || (!in_menu && disabled))
            return true;
        send_message(top, CommandMessage { entry.command_id, CommandSource::Accelerator });
        return true;
    }
    return false;
}

std::vector<VirtualDesktop::MenuEntry> VirtualDesktop::menu_tree(MenuHandle menu) const
{
    std::vector<MenuEntry> entries;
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

// ^ Driver: keyboard and menus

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
    for (auto const& [flag, modifier_key] : s_modifier_keys | std::views::reverse) {
        if (modifiers & flag)
            post_message(window, KeyMessage { modifier_key, false });
    }
}

void VirtualDesktop::click_menu_item(WindowHandle window, uint32_t command_id)
{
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
    m_popup_answers.push_back({ command_id, std::nullopt });
}

void VirtualDesktop::choose_in_next_popup(std::string text)
{
    std::lock_guard lock(m_queue_mutex);
    m_popup_answers.push_back({ std::nullopt, std::move(text) });
}

}
