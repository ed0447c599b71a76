#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kesto {

// The asynchronous task runtime: a fixed set of worker threads running command handlers.
// Tasks still queued when the pool stops are dropped, never run half-way.
class WorkerPool {
public:
    using Task = std::move_only_function<void()>;

    explicit WorkerPool(size_t thread_count);
    ~WorkerPool();

    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    // Dropped once the pool has stopped.
    void spawn(Task task);

    // Drops the queued tasks and takes no more, without waiting for the running ones:
    // the program's exit is not held by a handler that is still busy. The destructor
    // stops the pool too, and then joins its threads.
    void stop();

    // Waits until every task spawned so far has finished (used at exit and in tests).
    void wait_idle();
    // Whether no task is queued or running, at the moment of asking: for a caller on the
    // main thread, where waiting could block a task that hops there.
    bool idle();

private:
    void run_worker();

    std::mutex m_mutex;
    std::condition_variable m_work_available;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    size_t m_running { 0 };
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

}
