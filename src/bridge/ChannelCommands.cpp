/*
 * Registers the internal fetch command, which hands a stored channel body to the page that was
 * told its data id.
 */
#include "bridge/ChannelCommands.h"

#include "bridge/BridgeCall.h"
#include "bridge/RequestParser.h"

namespace kesto::bridge {

CommandSet make_channel_command_set(ChannelDataStore& store)
{
    CommandSet set { std::string(CHANNEL_PLUGIN) };
    set.add("fetch", [&store](Invocation invocation) {
        auto header = find_header(invocation.headers, CHANNEL_ID_HEADER);
        auto data_id = header ? parse_u32_decimal(*header) : std::nullopt;
        if (!data_id) {
            invocation.respond(Answer::failure("missing channel id header"));
            return;
        }
        // take removes the body, so a second fetch with the same id, or one from another document,
        // answers data not found.
        auto body = store.take(invocation.webview_label, invocation.document, *data_id);
        if (!body) {
            invocation.respond(Answer::failure("data not found"));
            return;
        }
        // JSON text is answered as JSON, anything else as bytes.
        if (auto* json_text = std::get_if<std::string>(&*body))
            invocation.respond(Answer::json_text(std::move(*json_text)));
        else
            invocation.respond(Answer::bytes(std::move(std::get<Bytes>(*body))));
    });
    return set;
}

}
