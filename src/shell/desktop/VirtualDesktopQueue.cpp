/*
 * Runs the desktop's one work queue: tasks and posted messages go into m_queue under
 * m_queue_mutex, and pump_one, pump_pending and run_modal_loop take them out in order and dispatch
 * them. With no loop host the pumps wait on m_queue_changed; with one, they wait through the
 * host's wait(), which also handles its own events. Once post_quit sets m_quit, enqueue refuses
 * new items and every pump returns false.
 */
#include "shell/desktop/VirtualDesktopState.h"

namespace kesto::desktop {

bool VirtualDesktop::enqueue(QueueItem item)
{
    {
        std::lock_guard lock(m_queue_mutex);
        if (m_quit)
            return false;
        m_queue.push_back(std::move(item));
    }
    // Notified after the lock is released, and the host is woken too, since it may be sleeping in
    // wait().
    m_queue_changed.notify_one();
    if (auto* host = m_loop_host.load())
        host->wake();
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
        // After the swap the items are destroyed when dropped goes out of scope, outside the lock.
        dropped.swap(m_queue);
    }
    // notify_all, so every waiting thread sees the quit.
    m_queue_changed.notify_all();
    if (auto* host = m_loop_host.load())
        host->wake();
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
    // A task runs first and ends the dispatch; an item with neither task nor message does nothing.
    if (item.task) {
        item.task();
        return;
    }
    if (!item.message)
        return;
    // Key messages go through deliver_key, all other messages straight to send_message.
    if (auto const* key = std::get_if<KeyMessage>(&*item.message)) {
        deliver_key(item.window, key->virtual_key, key->pressed);
        return;
    }
    send_message(item.window, *item.message);
}

std::optional<VirtualDesktop::QueueItem> VirtualDesktop::take_queued(bool& quit)
{
    std::lock_guard lock(m_queue_mutex);
    // Quit is reported even with items queued, and nothing is taken after it.
    quit = m_quit;
    if (m_quit || m_queue.empty())
        return std::nullopt;
    QueueItem item = std::move(m_queue.front());
    m_queue.pop_front();
    return item;
}

bool VirtualDesktop::pump_one()
{
    if (auto* host = m_loop_host.load()) {
        // The host's loop waits for both: its own events are handled inside wait().
        for (;;) {
            bool quit = false;
            auto item = take_queued(quit);
            if (quit)
                return false;
            if (item) {
                dispatch(*item);
                return true;
            }
            host->wait();
        }
    }
    QueueItem item;
    {
        std::unique_lock lock(m_queue_mutex);
        // The predicate makes a spurious wake-up wait again.
        m_queue_changed.wait(lock, [&] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return false;
        item = std::move(m_queue.front());
        m_queue.pop_front();
    }
    dispatch(item);
    return true;
}

bool VirtualDesktop::run_modal_loop(std::function<bool()> const& done)
{
    auto* host = m_loop_host.load();
    // done() is asked before each item; the result is false on quit and true once done() holds.
    while (!done()) {
        bool quit = false;
        auto item = take_queued(quit);
        if (quit)
            return false;
        // The host's events are what the person does to the modal window: after each
        // turn, done is asked again.
        if (item)
            dispatch(*item);
        else
            host->wait();
    }
    return true;
}

bool VirtualDesktop::pump_pending()
{
    // Host events are handled first, then queued items until the queue is empty, including items
    // those items post; nothing here waits.
    if (auto* host = m_loop_host.load())
        host->dispatch_pending();
    for (;;) {
        bool quit = false;
        auto item = take_queued(quit);
        if (quit)
            return false;
        if (!item)
            return true;
        dispatch(*item);
    }
}

}
