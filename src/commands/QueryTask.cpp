/*
 * Answers commands from the worker pool with a query's JSON or its failure message; the
 * main-thread variant wraps the query so it runs there while the worker waits.
 */
#include "commands/QueryTask.h"

namespace kesto::commands {

bridge::Answer answer_for(Result<Json> const& result)
{
    if (!result)
        return bridge::Answer::failure(result.error().message);
    return bridge::Answer::json(*result);
}

void spawn_query(CommandContext const& context, bridge::Invocation invocation, QueryWork work)
{
    context.workers.spawn([invocation = std::move(invocation), work = std::move(work)]() mutable {
        invocation.respond(answer_for(work()));
    });
}

void answer_from_main_thread(CommandContext const& context, bridge::Invocation invocation, QueryWork query)
{
    // Captures context by reference: it must outlive the task.
    spawn_query(context, std::move(invocation), [&context, query = std::move(query)]() mutable {
        return try_on_main_thread(context, std::move(query));
    });
}

}
