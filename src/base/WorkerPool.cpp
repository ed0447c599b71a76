/*
 * Runs queued tasks on a fixed set of threads sharing one mutex-guarded queue; the queue and a
 * running count together define idleness, which wait_idle blocks on and workers signal when their
 * last task ends.
 */
#include "base/WorkerPool.h"

namespace kesto {

WorkerPool::WorkerPool(size_t thread_count)
{
    // A count of zero still gets one thread, so spawned tasks can run.
    if (thread_count == 0)
        thread_count = 1;
    m_threads.reserve(thread_count);
    for (size_t i = 0; i < thread_count; ++i)
        m_threads.emplace_back([this] { run_worker(); });
}

WorkerPool::~WorkerPool()
{
    stop();
    for (auto& thread : m_threads)
        thread.join();
}

void WorkerPool::stop()
{
    std::deque<Task> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Swapping under the lock empties the queue in one step, so after a stop wait_idle only
        // waits for tasks already running; the dropped tasks are destroyed when this function
        // returns.
        dropped.swap(m_tasks);
    }
    m_work_available.notify_all();
    m_idle.notify_all();
    // The dropped tasks go outside the lock: what they hold may call back into the pool.
}

void WorkerPool::spawn(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_work_available.notify_one();
}

void WorkerPool::wait_idle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_tasks.empty() && m_running == 0; });
}

bool WorkerPool::idle()
{
    std::lock_guard lock(m_mutex);
    return m_tasks.empty() && m_running == 0;
}

void WorkerPool::run_worker()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_work_available.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping)
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            ++m_running;
        }
        task();
        // The task's captures are destroyed before the running count drops, so idle waiters never
        // see a finished task still holding its state.
        task = nullptr;
        {
            std::lock_guard lock(m_mutex);
            --m_running;
            if (m_tasks.empty() && m_running == 0)
                m_idle.notify_all();
        }
    }
}

}
