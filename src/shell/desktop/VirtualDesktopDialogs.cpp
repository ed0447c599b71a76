#include "shell/desktop/VirtualDesktopState.h"

#include <future>

namespace kesto::desktop {

DialogResult VirtualDesktop::ask_modal_host(ModalHost& host, TaskDialog const& dialog)
{
    // Nobody is asked once the loop has ended.
    if (quit_posted())
        return DialogResult::Ok;
    if (std::this_thread::get_id() == m_main_thread)
        return host.run_task_dialog(dialog);
    // The dialog is the main thread's to show; this thread waits for the answer. A task
    // dropped because the loop ended breaks the promise: nobody answered.
    std::promise<DialogResult> answer;
    auto future = answer.get_future();
    if (!post_task([&host, &dialog, answer = std::move(answer)]() mutable { answer.set_value(host.run_task_dialog(dialog)); }))
        return DialogResult::Ok;
    try {
        return future.get();
    } catch (std::future_error const&) {
        return DialogResult::Ok;
    }
}

DialogResult VirtualDesktop::show_task_dialog(TaskDialog const& dialog)
{
    // Any thread may show a dialog (a dialog of its own runs on a thread of its own); the
    // record of it is kept on the main thread.
    DialogResult result = DialogResult::Ok;
    bool activate_hyperlink = false;
    if (auto* host = m_modal_host.load()) {
        result = ask_modal_host(*host, dialog);
    } else {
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
    if (auto* state = find(window)) {
        state->drop_target = true;
        notify([window](DesktopObserver& observer) { observer.drop_target_registered(window); });
    }
}

std::string VirtualDesktop::user_default_ui_locale_name() const
{
    return m_host_profile.ui_locale_name();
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

void VirtualDesktop::answer_next_dialog(DialogResult result, bool activate_hyperlink_first)
{
    // Answers are consumed on the main thread by the next modal dialog; queueing them as a
    // task would come too late for a dialog that is already waiting, so they are stored now.
    std::lock_guard lock(m_queue_mutex);
    m_dialog_answers.emplace_back(result, activate_hyperlink_first);
}

}
