#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "acl/AccessAuthority.h"
#include "acl/CustomSchemeRegistry.h"
#include "acl/OriginClassifier.h"
#include "bridge/Channel.h"
#include "bridge/ChannelCommands.h"
#include "bridge/CommandSet.h"
#include "bridge/Transport.h"
#include "config/permissions/PermissionTables.h"
#include "web/Url.h"

namespace kesto::bench {

// The transport behind the application's permission tables and authority, without the
// shell: the caller's web-view host, the front end at `origin`, and the internal channel
// set registered. Callers add the command sets they measure to `commands`.
struct TransportWiring {
    TransportWiring(bridge::WebviewHost& host, std::string_view origin, std::string_view invoke_key)
        : origins(web::parse_url(std::string(origin) + "/").value(), schemes)
        , channels(bridge::ChannelHub::create(host))
        , transport({
              .invoke_key = std::string(invoke_key),
              .authority = *authority,
              .origins = origins,
              .commands = commands,
              .host = host,
              .channels = *channels,
          })
    {
        commands.add(bridge::make_channel_command_set(channels->data_store()));
    }

    bridge::CommandRegistry commands;
    std::unique_ptr<acl::AccessAuthority> authority { std::move(acl::AccessAuthority::create(acl::build_permission_tables().value()).value()) };
    acl::CustomSchemeRegistry schemes;
    acl::OriginClassifier origins;
    std::shared_ptr<bridge::ChannelHub> channels;
    bridge::Transport transport;
};

}
