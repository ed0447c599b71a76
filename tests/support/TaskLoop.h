#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/webview/Engine.h"

namespace kesto::test {

// The main thread's loop for tests that drive an engine without a desktop: posted tasks
// queue up and run inside run_until, on the thread that calls it.
class TaskLoop {
public:
    TaskLoop();
    ~TaskLoop();

    TaskLoop(TaskLoop const&) = delete;
    TaskLoop& operator=(TaskLoop const&) = delete;

    // Posts from any thread; false once the loop is gone.
    webview::MainThreadPoster poster() const;

    // Runs tasks until the condition holds (checked after each) or the time is up; returns
    // the condition's last value.
    bool run_until(std::function<bool()> const& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Runs tasks for the whole duration.
    void run_for(std::chrono::milliseconds duration);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable posted;
        std::deque<std::move_only_function<void()>> tasks;
        bool ended { false };
    };
    std::shared_ptr<State> m_state;
};

}
