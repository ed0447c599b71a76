#pragma once

#include <functional>
#include <pthread.h>

#include "shell/desktop/Desktop.h"

namespace kesto {

// Takes SIGINT, SIGTERM and SIGHUP (the terminal closing) as the user asking the program
// to end, and hands each one to the main thread's loop, where the handler decides what it
// means. Construct it before any other thread starts, so that every thread inherits the
// blocked signals and only the watcher receives them.
class SignalWatcher {
public:
    explicit SignalWatcher(desktop::Desktop& desktop);
    ~SignalWatcher();

    SignalWatcher(SignalWatcher const&) = delete;
    SignalWatcher& operator=(SignalWatcher const&) = delete;

    // Main thread. Runs on the loop once per signal. A signal that arrives before the
    // handler is set waits in the loop's queue, so it reaches the handler set by then.
    void set_handler(std::function<void()> on_signal) { m_on_signal = std::move(on_signal); }

private:
    static void* watch(void* argument);

    desktop::Desktop& m_desktop;
    std::function<void()> m_on_signal;
    pthread_t m_thread {};
    bool m_started { false };
};

}
