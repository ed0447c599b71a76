/*
 * Blocks the end signals in the constructing thread and starts a thread that takes them with
 * sigwait, posting one task per signal to the desktop loop. The destructor wakes that thread with
 * SIGUSR2 and joins it.
 */
#include "SignalWatcher.h"

#include <csignal>

namespace kesto {

namespace {

// SIGUSR2 only wakes the watcher when the program ends.
sigset_t watched_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR2);
    return signals;
}

}

SignalWatcher::SignalWatcher(desktop::Desktop& desktop)
    : m_desktop(desktop)
{
    sigset_t const signals = watched_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    m_started = pthread_create(&m_thread, nullptr, &SignalWatcher::watch, this) == 0;
}

SignalWatcher::~SignalWatcher()
{
    if (!m_started)
        return;
    // Sent only if the thread started; sigwait then returns SIGUSR2 and the loop exits, so the
    // join does not hang.
    pthread_kill(m_thread, SIGUSR2);
    pthread_join(m_thread, nullptr);
}

void* SignalWatcher::watch(void* argument)
{
    auto& watcher = *static_cast<SignalWatcher*>(argument);
    sigset_t const signals = watched_signals();
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0 || signal == SIGUSR2)
            return nullptr;
        watcher.m_desktop.post_task([&watcher] {
            if (watcher.m_on_signal)
                watcher.m_on_signal();
        });
    }
}

}
