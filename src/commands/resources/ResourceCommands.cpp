/*
 * Registers `close`. It reads the `rid` argument and closes that handle through the calling web
 * view's chain of tables. It answers JSON null on success, or the argument or table failure
 * message otherwise.
 */
#include "commands/resources/ResourceCommands.h"

#include "bridge/Arguments.h"
#include "commands/resources/ResourceTables.h"

namespace kesto::commands::resources {

bridge::CommandSet make_command_set(CommandContext& context)
{
    bridge::CommandSet set("resources");
    set.add("close", [&context](bridge::Invocation invocation) {
        bridge::Arguments const args(invocation.command, invocation.body);
        auto rid = args.required<Rid>("rid");
        if (!rid)
            return invocation.respond(bridge::Answer::failure(rid.error().message));
        auto closed = context.resources.close(invocation.webview_label, *rid);
        if (!closed)
            return invocation.respond(bridge::Answer::failure(closed.error().message));
        invocation.respond(bridge::Answer::json(nullptr));
    });
    return set;
}

}
