#pragma once

#include <memory>

#include "base/Image.h"
#include "base/WorkerPool.h"
#include "bridge/Channel.h"
#include "bridge/ListenerRegistry.h"
#include "bridge/events/EventEmitter.h"
#include "commands/resources/ResourceTables.h"
#include "config/AppSettings.h"
#include "config/PackageInfo.h"
#include "shell/Shell.h"

namespace kesto::commands {

// What the command sets reach, owned by the application for the whole run. Command
// handlers run on the main thread; the ones that do native work spawn a task on the
// worker pool and hop back through shell.main_thread().
struct CommandContext {
    shell::Shell& shell;
    WorkerPool& workers;
    bridge::ListenerRegistry& listeners;
    bridge::EventEmitter& events;
    config::AppSettings const& settings;
    config::PackageInfo const& package;
    std::shared_ptr<Image const> default_icon;
    // Opens the channels that page functions pass as command arguments.
    bridge::ChannelHub& channels;
    // The handle tables of the application, its windows and its web views.
    resources::ResourceTables& resources;
};

}
