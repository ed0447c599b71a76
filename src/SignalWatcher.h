#pragma once

#include <pthread.h>

#include "shell/desktop/Desktop.h"

namespace kesto {

// Treats SIGINT and SIGTERM as the user closing every window: the close requests go
// through the loop like close-box clicks. Construct it before any other thread starts,
// so that every thread inherits the blocked signals and only the watcher receives them.
class SignalWatcher {
public:
    explicit SignalWatcher(desktop::Desktop& desktop);
    ~SignalWatcher();

    SignalWatcher(SignalWatcher const&) = delete;
    SignalWatcher& operator=(SignalWatcher const&) = delete;

private:
    static void* watch(void* argument);

    desktop::Desktop& m_desktop;
    pthread_t m_thread {};
    bool m_started { false };
};

}
