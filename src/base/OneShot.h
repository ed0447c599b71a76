#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kesto {

// A reply channel for one value, handed from a waiting thread to the main thread. When
// the sending side is destroyed without sending, the receiver wakes with no value, so a
// dropped request is told apart from a slow one.
template<typename T>
class OneShot {
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
        bool closed { false };
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&&) noexcept = default;
        Sender(Sender const&) = delete;
        Sender& operator=(Sender const&) = delete;
        ~Sender() { close(); }

        void send(T value)
        {
            if (!m_state)
                return;
            {
                std::lock_guard lock(m_state->mutex);
                m_state->value = std::move(value);
                m_state->closed = true;
            }
            m_state->ready.notify_all();
            m_state.reset();
        }

    private:
        void close()
        {
            if (!m_state)
                return;
            {
                std::lock_guard lock(m_state->mutex);
                m_state->closed = true;
            }
            m_state->ready.notify_all();
            m_state.reset();
        }

        std::shared_ptr<State> m_state;
    };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }

        // Blocks until a value arrives or the sender is gone; empty means dropped.
        std::optional<T> receive()
        {
            std::unique_lock lock(m_state->mutex);
            m_state->ready.wait(lock, [&] { return m_state->closed; });
            return std::move(m_state->value);
        }

        // Returns at once: the value if one was sent already.
        std::optional<T> try_receive()
        {
            std::lock_guard lock(m_state->mutex);
            return std::move(m_state->value);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    static std::pair<Sender, Receiver> create()
    {
        auto state = std::make_shared<State>();
        return { Sender(state), Receiver(state) };
    }
};

}
