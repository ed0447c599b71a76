#pragma once

#include "bridge/ChannelDataStore.h"
#include "bridge/CommandSet.h"

namespace kesto::bridge {

inline constexpr std::string_view CHANNEL_PLUGIN = "__KESTO_CHANNEL__";

// The internal plugin through which a page fetches a stored channel body: `fetch` takes
// the data id from the "Kesto-Channel-Id" header and hands the body over once, to the
// document it was kept for. The store must outlive the set.
CommandSet make_channel_command_set(ChannelDataStore& store);

}
