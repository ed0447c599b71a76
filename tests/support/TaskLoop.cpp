/*
 * Tasks posted from any thread go to a queue in a State shared with every poster, and run_until
 * runs them one at a time on its caller's thread. Posters hold the State, so they can outlive the
 * loop; once the destructor marks it ended, they return false.
 */
#include "TaskLoop.h"

namespace kesto::test {

TaskLoop::TaskLoop()
    : m_state(std::make_shared<State>())
{
}

TaskLoop::~TaskLoop()
{
    // Queued tasks are destroyed after the lock is released, so a task whose destructor posts does
    // not deadlock on the mutex.
    std::deque<std::move_only_function<void()>> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ended = true;
        dropped.swap(m_state->tasks);
    }
}

webview::MainThreadPoster TaskLoop::poster() const
{
    return [state = m_state](std::move_only_function<void()> task) {
        {
            std::lock_guard lock(state->mutex);
            if (state->ended)
                return false;
            state->tasks.push_back(std::move(task));
        }
        state->posted.notify_one();
        return true;
    };
}

bool TaskLoop::run_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition && condition())
            return true;
        std::move_only_function<void()> task;
        {
            std::unique_lock lock(m_state->mutex);
            // The wait gives up only at the deadline with an empty queue; the condition is then
            // checked one last time.
            if (!m_state->posted.wait_until(lock, deadline, [&] { return !m_state->tasks.empty(); }))
                return condition && condition();
            task = std::move(m_state->tasks.front());
            m_state->tasks.pop_front();
        }
        // The task runs without the lock, so it can post further tasks.
        task();
    }
}

void TaskLoop::run_for(std::chrono::milliseconds duration)
{
    run_until({}, duration);
}

}
