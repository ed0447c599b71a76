#pragma once

#include <functional>
#include <string>
#include <type_traits>

#include "base/Json.h"
#include "base/Result.h"
#include "bridge/CommandSet.h"
#include "base/RuntimeError.h"
#include "commands/CommandContext.h"
#include "shell/MainThread.h"

// Commands that read native state run as tasks on the worker pool and hop to the main
// thread for the reading itself, so that a slow page never blocks the loop and native
// state is only touched where it lives.
namespace kesto::commands {

inline std::string const RUNTIME_SEND_FAILED = runtime_error_text(shell::SEND_FAILED);
inline std::string const RUNTIME_RECEIVE_FAILED = runtime_error_text(shell::RECEIVE_FAILED);

// Runs the function on the main thread and waits for its value (at once when called
// there). A loop that has ended or that drops the request gives the runtime error.
template<typename Function>
auto on_main_thread(CommandContext const& context, Function function) -> Result<std::invoke_result_t<Function>>
{
    auto result = context.shell.main_thread().run(std::move(function));
    if (!result)
        return runtime_failure(result.error());
    return result;
}

// The same for a function that may fail itself: its own failure is answered as it stands.
template<typename Function>
auto try_on_main_thread(CommandContext const& context, Function function) -> std::invoke_result_t<Function>
{
    auto result = on_main_thread(context, std::move(function));
    if (!result)
        return std::unexpected(result.error());
    return std::move(*result);
}

using QueryWork = std::move_only_function<Result<Json>()>;

// Spawns the work on the worker pool and answers the call with its value, or with its
// failure's message.
void spawn_query(CommandContext const& context, bridge::Invocation invocation, QueryWork work);

// The common case: one query on the main thread, answered from a worker.
void answer_from_main_thread(CommandContext const& context, bridge::Invocation invocation, QueryWork query);

// The answer for a finished query.
bridge::Answer answer_for(Result<Json> const& result);

}
