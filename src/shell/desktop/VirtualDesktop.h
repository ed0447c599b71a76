#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "shell/desktop/Desktop.h"

namespace kesto::desktop {

// An in-process model of a Windows desktop. It follows the system's rules where the
// behaviour shows: client and outer rectangles from frame metrics at the window's DPI,
// per-monitor DPI, cascading default positions, a message queue drained by the main
// thread. Its driver methods produce native happenings (what a user would do) and may be
// called from any thread: they are queued and take effect on the main thread, like real
// input does.
class VirtualDesktop final : public Desktop {
public:
    struct Options {
        std::vector<MonitorInfo> monitors { default_monitor() };
        Point cursor { 0, 0 };
        Theme theme { Theme::Light };
        std::string ui_locale_name { "en-US" };
        // The host as this process sees it unless a test sets it.
        std::optional<paths::HostEnvironment> host_environment;
    };

    static MonitorInfo default_monitor();

    VirtualDesktop();
    explicit VirtualDesktop(Options options);
    ~VirtualDesktop() override;

    // ^ Desktop
    Result<void> register_class(WindowClass window_class) override;
    Result<WindowHandle> create_window(CreateWindowParameters const& parameters) override;
    void destroy_window(WindowHandle window) override;
    bool is_window(WindowHandle window) const override;
    void set_window_subclass(WindowHandle window, uint32_t subclass_id, WindowProcedure procedure) override;
    bool has_window_subclass(WindowHandle window, uint32_t subclass_id) const override;
    void send_message(WindowHandle window, Message const& message) override;
    Rect window_rect(WindowHandle window) const override;
    Size client_size(WindowHandle window) const override;
    Point client_to_screen(WindowHandle window, Point point) const override;
    void set_window_rect(WindowHandle window, Rect rect) override;
    void show_window(WindowHandle window, ShowCommand command) override;
    bool is_visible(WindowHandle window) const override;
    bool is_minimized(WindowHandle window) const override;
    bool is_maximized(WindowHandle window) const override;
    bool is_enabled(WindowHandle window) const override;
    void enable_window(WindowHandle window, bool enabled) override;
    uint32_t window_style(WindowHandle window) const override;
    uint32_t window_extended_style(WindowHandle window) const override;
    std::u16string window_text(WindowHandle window) const override;
    void set_window_text(WindowHandle window, std::string const& text) override;
    WindowHandle parent(WindowHandle window) const override;
    std::string class_name(WindowHandle window) const override;
    std::string window_name(WindowHandle window) const override;
    std::vector<WindowHandle> children(WindowHandle window) const override;
    std::vector<WindowHandle> top_level_windows() const override;
    void set_focus(WindowHandle window) override;
    WindowHandle focused_window() const override;
    void set_dark_title_bar(WindowHandle window, bool dark) override;
    Rect adjust_window_rect(Rect client, uint32_t style, uint32_t extended_style, bool has_menu, uint32_t dpi) const override;
    std::vector<MonitorHandle> monitors() const override;
    std::optional<MonitorInfo> monitor_info(MonitorHandle monitor) const override;
    MonitorHandle monitor_from_point(Point point, MonitorFallback fallback) const override;
    MonitorHandle monitor_from_window(WindowHandle window, MonitorFallback fallback) const override;
    uint32_t dpi_for_window(WindowHandle window) const override;
    Point cursor_position() const override;
    Theme system_theme() const override;
    bool pump_one() override;
    bool pump_pending() override;
    bool post_task(std::move_only_function<void()> task) override;
    bool post_message(WindowHandle window, Message message) override;
    void post_quit(int exit_code) override;
    bool quit_posted() const override;
    int exit_code() const override;
    DialogResult show_task_dialog(TaskDialog const& dialog) override;
    void shell_open(std::string const& target) override;
    void register_drop_target(WindowHandle window) override;
    paths::HostProfile const& host_profile() const override { return m_host_profile; }
    std::string user_default_ui_locale_name() const override;

    // ^ Driver: what a user or the system does. Any thread; applied on the main thread.
    void click_close_box(WindowHandle window);
    // The user drags the window's border until its outer rectangle is the given one.
    void user_set_window_rect(WindowHandle window, Rect rect);
    void user_resize_client(WindowHandle window, Size client);
    void user_move(WindowHandle window, Point outer_origin);
    void user_focus(WindowHandle window);
    // Focus goes to another program's window.
    void user_focus_elsewhere();
    void change_monitor_dpi(MonitorHandle monitor, uint32_t dpi);
    void change_system_theme(Theme theme);
    // A file drag over the window at a desktop point; the window must be a drop target.
    void drag_files(WindowHandle window, DragKind kind, std::vector<std::string> paths, Point screen_point);
    void move_cursor(Point point);
    // The next task dialog is answered so; with no answer queued, a dialog takes its
    // default button at once so that a headless run never hangs.
    void answer_next_dialog(DialogResult result, bool activate_hyperlink_first = false);

    // ^ Inspection for tests and tools (main thread).
    struct ShownDialog {
        TaskDialog dialog;
        DialogResult result;
    };
    std::vector<ShownDialog> const& shown_dialogs() const { return m_shown_dialogs; }
    std::vector<std::string> const& opened_targets() const { return m_opened_targets; }
    bool has_dark_title_bar(WindowHandle window) const;
    bool is_drop_target(WindowHandle window) const;
    std::shared_ptr<Image const> window_icon(WindowHandle window) const;

private:
    struct WindowState;
    struct QueueItem;

    WindowState* find(WindowHandle window);
    WindowState const* find(WindowHandle window) const;
    Rect frame_insets(WindowState const& state) const;
    Rect client_rect_in_screen(WindowState const& state) const;
    Point next_cascade_position(MonitorInfo const& monitor);
    void apply_rect(WindowState& state, Rect rect);
    void change_focus(WindowHandle window);
    void run_chain(WindowHandle window, Message const& message, size_t depth);
    void default_procedure(WindowHandle window, Message const& message);
    bool enqueue(QueueItem item);
    void dispatch(QueueItem& item);

    Options m_options;
    paths::HostProfile m_host_profile;
    std::map<std::string, WindowClass> m_classes;
    std::map<WindowHandle, std::unique_ptr<WindowState>> m_windows;
    WindowHandle m_next_handle { 0x10010 };
    WindowHandle m_focused { NO_WINDOW };
    int m_cascade_index { 0 };
    std::vector<ShownDialog> m_shown_dialogs;
    std::vector<std::string> m_opened_targets;
    std::deque<std::pair<DialogResult, bool>> m_dialog_answers;

    mutable std::mutex m_queue_mutex;
    std::condition_variable m_queue_changed;
    std::deque<QueueItem> m_queue;
    bool m_quit { false };
    int m_exit_code { 0 };
};

}
