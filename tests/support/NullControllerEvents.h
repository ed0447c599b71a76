#pragma once

#include <memory>
#include <string>

#include "shell/webview/Engine.h"

namespace kesto::test {

// A controller's events with nothing done about them: every navigation proceeds, every
// request is left unanswered. Tests and benchmarks override what they watch.
class NullControllerEvents : public webview::ControllerEvents {
public:
    bool on_navigation_starting(std::string const&) override { return true; }
    void on_content_loading() override { }
    void on_navigation_completed(std::string const&, bool) override { }
    void on_new_window_requested(std::string const&) override { }
    void on_window_close_requested() override { }
    void on_web_message_received(std::string const&, std::string const&, webview::DocumentId const&) override { }
    void on_resource_requested(webview::ResourceRequest, std::unique_ptr<webview::ResourceResponder>) override { }
    void on_process_failed(std::string const&) override { }
};

}
