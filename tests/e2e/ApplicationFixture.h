#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ChromiumApplication.h"
#include "LoopbackHttpServer.h"

namespace kesto::test {

// The front end's first page: it only says that it loaded.
inline constexpr char const* FRONT_PAGE = "<!doctype html><title>front</title><p>front end";

// A fresh application of its own (its own home unless the options name one) on a front
// end at `frontend_url`, started and loaded; none when it did not come up.
inline std::unique_ptr<ChromiumApplication> start_application(ChromiumApplication::Options const& options)
{
    auto application = std::make_unique<ChromiumApplication>(options);
    if (!application->start_and_load())
        return nullptr;
    return application;
}

// The loopback port that the browser of the web view's data folder publishes for
// automation clients (its DevToolsActivePort file).
inline std::optional<uint16_t> automation_port(ChromiumApplication& application, std::string const& webview_label)
{
    auto const* webview = application.shell().webview(webview_label);
    if (!webview || !webview->data_context || !webview->data_context->host_folder)
        return std::nullopt;
    std::ifstream file(std::filesystem::path(*webview->data_context->host_folder) / "DevToolsActivePort");
    unsigned port = 0;
    if (!(file >> port) || port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(port);
}

// For tests that need an application of their own (they close web views, need a home
// that outlives one run, or other settings): each test has its own loopback server with
// the front page at "/", and starts applications on it with `start_own_application`.
class OwnApplication : public ::testing::Test {
protected:
    OwnApplication() { m_server.serve("/", FRONT_PAGE); }

    LoopbackHttpServer& server() { return m_server; }

    // The front end is this test's server unless the options say otherwise.
    std::unique_ptr<ChromiumApplication> start_own_application(ChromiumApplication::Options options = {})
    {
        if (options.frontend_url.empty())
            options.frontend_url = m_server.origin();
        return start_application(options);
    }

private:
    LoopbackHttpServer m_server;
};

// For tests that leave the application usable for the next one: the tests of one suite
// share the application (one browser start) and the loopback server its front end comes
// from. A test loads its own page into "main" with `open_page`. Tests may resize or move
// the window, so they read geometry from the desktop instead of assuming start values.
//
// The shared desktop has one 1920 × 1080 monitor at 144 DPI (scale 1.5), so that CSS and
// physical pixels differ.
class SharedApplication : public ::testing::Test {
    struct Shared {
        LoopbackHttpServer server;
        std::unique_ptr<ChromiumApplication> application;
    };
    static inline Shared* s_shared { nullptr };

public:
    static void TearDownTestSuite()
    {
        delete s_shared;
        s_shared = nullptr;
    }

    static desktop::MonitorInfo scaled_monitor()
    {
        auto monitor = desktop::VirtualDesktop::default_monitor();
        monitor.dpi = 144;
        return monitor;
    }

protected:
    void SetUp() override
    {
        if (!s_shared)
            s_shared = new Shared;
        auto& shared = *s_shared;
        shared.server.serve("/", FRONT_PAGE);
        // A test that failed half-way may have left it unusable: start afresh.
        if (shared.application && (shared.application->loop_ended() || !shared.application->shell().webview("main")))
            shared.application.reset();
        if (!shared.application) {
            ChromiumApplication::Options options;
            options.desktop.monitors = { scaled_monitor() };
            options.frontend_url = shared.server.origin();
            shared.application = start_application(options);
        }
        ASSERT_TRUE(shared.application) << "the shared application did not start";
    }

    LoopbackHttpServer& server() { return s_shared->server; }
    ChromiumApplication& app() { return *s_shared->application; }

    // Serves the page at the path (which starts with "/") and shows it in "main"; true
    // once it has loaded at that address.
    bool open_page(std::string const& path, std::string const& html)
    {
        server().serve(path, html);
        std::string const url = server().origin() + path.substr(1);
        if (!app().navigate("main", url))
            return false;
        auto const href = app().evaluate("main", "location.href");
        EXPECT_TRUE(href.has_value() && *href == url) << (href ? href->dump() : href.error().message);
        return href.has_value() && *href == url;
    }
};

}

namespace kesto {

// Shows evaluation results as text in failure reports.
inline void PrintTo(Result<Json> const& result, std::ostream* out)
{
    if (result)
        *out << result->dump();
    else
        *out << "error " << ::testing::PrintToString(result.error().message);
}

}
