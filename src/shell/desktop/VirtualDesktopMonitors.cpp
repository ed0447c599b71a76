/*
 * Answers monitor, cursor and theme questions from the monitor list in m_options, where handle n
 * stands for the n-th entry and 0 for none. monitor_from_point and monitor_from_window pick a
 * monitor by containment, overlap or distance, and follow_monitor_dpi gives each top-level window
 * the DPI of its monitor. The change_ methods post tasks, so m_options is changed on the queue
 * thread and windows hear of it through messages.
 */
#include "shell/desktop/VirtualDesktopState.h"

#include <cmath>
#include <limits>

namespace kesto::desktop {

namespace {

// Taken off the bottom of the default monitor's work area: 1080 - 40 leaves 1040 rows.
constexpr int32_t TASK_BAR_HEIGHT = 40;

}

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

std::vector<MonitorHandle> VirtualDesktop::monitors() const
{
    std::vector<MonitorHandle> handles;
    // Handles are 1-based, so the first monitor is 1.
    for (size_t index = 0; index < m_options.monitors.size(); ++index)
        handles.push_back(index + 1);
    return handles;
}

std::optional<MonitorInfo> VirtualDesktop::monitor_info(MonitorHandle monitor) const
{
    // Handle 0 and handles past the list give nullopt.
    if (monitor == 0 || monitor > m_options.monitors.size())
        return std::nullopt;
    return m_options.monitors[monitor - 1];
}

MonitorHandle VirtualDesktop::monitor_from_point(Point point, MonitorFallback fallback) const
{
    // Both start at 1, so the fallbacks name the first monitor when none is marked primary, and
    // also return 1 with an empty list.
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
        // Gap to the nearest pixel of a rectangle whose right and bottom edges are exclusive: for
        // a monitor spanning 0 to 1920, x = 2000 gives dx = 81, the distance to column 1919.
        int64_t const dx = point.x < monitor.rect.left ? int64_t(monitor.rect.left) - point.x : (point.x >= monitor.rect.right ? int64_t(point.x) - monitor.rect.right + 1 : 0);
        int64_t const dy = point.y < monitor.rect.top ? int64_t(monitor.rect.top) - point.y : (point.y >= monitor.rect.bottom ? int64_t(point.y) - monitor.rect.bottom + 1 : 0);
        double const distance = double(dx) * double(dx) + double(dy) * double(dy);
        // Strictly less, so on a tie the earlier monitor stays nearest.
        if (distance < nearest_distance) {
            nearest_distance = distance;
            nearest = index + 1;
        }
    }
    switch (fallback) {
    case MonitorFallback::Null:
        // 0 here means no monitor holds the point.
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
        // Overlap sides are clamped at 0; the largest area wins, the earlier monitor on a tie.
        int64_t const width = std::max(0, std::min(rect.right, monitor.right) - std::max(rect.left, monitor.left));
        int64_t const height = std::max(0, std::min(rect.bottom, monitor.bottom) - std::max(rect.top, monitor.top));
        if (width * height > best_area) {
            best_area = width * height;
            best = index + 1;
        }
    }
    if (best != 0)
        return best;
    // A window that overlaps no monitor falls back to its center point with the caller's fallback.
    return monitor_from_point({ rect.left + rect.width() / 2, rect.top + rect.height() / 2 }, fallback);
}

uint32_t VirtualDesktop::dpi_for_window(WindowHandle window) const
{
    auto const* state = find(window);
    return state ? state->dpi : DEFAULT_DPI;
}

Point VirtualDesktop::cursor_position() const
{
    // A pointer callback, when set, overrides the stored cursor.
    if (m_pointer)
        return m_pointer();
    return m_options.cursor;
}

Theme VirtualDesktop::system_theme() const
{
    return m_options.theme;
}

// Each top-level window takes the DPI of the monitor that holds it, and hears of a change
// with the rectangle the system suggests at the new DPI.
void VirtualDesktop::follow_monitor_dpi()
{
    for (WindowHandle window : top_level_windows()) {
        auto* state = find(window);
        auto const monitor = monitor_info(monitor_from_window(window, MonitorFallback::Nearest));
        // Windows already at their monitor's DPI get no message.
        if (!state || !monitor || state->dpi == monitor->dpi)
            continue;
        uint32_t const old_dpi = state->dpi;
        uint32_t const dpi = monitor->dpi;
        state->dpi = dpi;
        Rect suggested = state->rect;
        // Size scales by new DPI over old and keeps the top-left corner: 800 wide going from 96 to
        // 144 suggests 1200; state->rect itself is not changed here.
        suggested.right = suggested.left + static_cast<int32_t>(std::lround(double(suggested.width()) * dpi / old_dpi));
        suggested.bottom = suggested.top + static_cast<int32_t>(std::lround(double(suggested.height()) * dpi / old_dpi));
        send_message(window, DpiChangedMessage { dpi, suggested });
    }
}

void VirtualDesktop::change_monitor_dpi(MonitorHandle monitor, uint32_t dpi)
{
    post_task([this, monitor, dpi] {
        // Checked inside the task, since the list may change before it runs.
        if (monitor == 0 || monitor > m_options.monitors.size())
            return;
        m_options.monitors[monitor - 1].dpi = dpi;
        follow_monitor_dpi();
    });
}

void VirtualDesktop::change_monitors(std::vector<MonitorInfo> monitors)
{
    // An empty list is refused before anything is posted.
    if (monitors.empty())
        return;
    post_task([this, monitors = std::move(monitors)]() mutable {
        m_options.monitors = std::move(monitors);
        follow_monitor_dpi();
    });
}

void VirtualDesktop::change_system_theme(Theme theme)
{
    post_task([this, theme] {
        m_options.theme = theme;
        // Only top-level windows get the theme message.
        for (WindowHandle window : top_level_windows())
            send_message(window, ThemeChangedMessage { theme });
    });
}

void VirtualDesktop::move_cursor(Point point)
{
    // While a pointer callback is set, cursor_position does not show this value.
    post_task([this, point] { m_options.cursor = point; });
}

}
