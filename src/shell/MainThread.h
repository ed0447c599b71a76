#pragma once

#include <functional>
#include <thread>

#include "base/OneShot.h"
#include "base/Result.h"
#include "shell/desktop/Desktop.h"

namespace kesto::shell {

inline constexpr char const* SEND_FAILED = "failed to send message to the webview";
inline constexpr char const* RECEIVE_FAILED = "failed to receive message from webview";

// Hands work to the main thread and waits for its answer. On the main thread the work
// runs at once; elsewhere it is posted through the loop and the caller waits on a
// one-shot reply. After the loop has ended, posting fails.
class MainThread {
public:
    explicit MainThread(desktop::Desktop& desktop)
        : m_desktop(desktop)
        , m_id(std::this_thread::get_id())
    {
    }

    bool is_current() const { return std::this_thread::get_id() == m_id; }
    desktop::Desktop& desktop() const { return m_desktop; }

    // Posts without waiting; false once the loop has ended.
    bool post(std::move_only_function<void()> task) const { return m_desktop.post_task(std::move(task)); }

    template<typename Function>
    auto run(Function function) const -> Result<std::invoke_result_t<Function>>
    {
        using Value = std::invoke_result_t<Function>;
        if (is_current()) {
            if constexpr (std::is_void_v<Value>) {
                function();
                return {};
            } else {
                return function();
            }
        }
        using Reply = std::conditional_t<std::is_void_v<Value>, std::monostate, Value>;
        auto [sender, receiver] = OneShot<Reply>::create();
        bool const posted = m_desktop.post_task([function = std::move(function), reply = std::move(sender)]() mutable {
            if constexpr (std::is_void_v<Value>) {
                function();
                reply.send(std::monostate {});
            } else {
                reply.send(function());
            }
        });
        if (!posted)
            return failure(SEND_FAILED);
        auto reply = receiver.receive();
        if (!reply)
            return failure(RECEIVE_FAILED);
        if constexpr (std::is_void_v<Value>)
            return {};
        else
            return std::move(*reply);
    }

private:
    desktop::Desktop& m_desktop;
    std::thread::id m_id;
};

}
