#pragma once

#include <string_view>

#include "base/Json.h"
#include "shell/WindowEvent.h"

namespace kesto::bridge {

constexpr std::string_view CLOSE_REQUESTED_EVENT = "kesto://close-requested";
constexpr std::string_view WINDOW_CREATED_EVENT = "kesto://window-created";
constexpr std::string_view WEBVIEW_CREATED_EVENT = "kesto://webview-created";

// The page's view of a happening of the shell: its event name and payload, sizes and
// positions in physical pixels.
struct PageEvent {
    std::string_view name;
    Json payload;
};

PageEvent page_event(shell::WindowEvent const& event);
PageEvent page_event(shell::DragDrop const& event);
// {"label": …} of a new window or web view.
Json created_payload(std::string const& label);

}
