/*
 * Provides a gtest fixture for end-to-end tests of the Chromium web view. A suite-wide Shared
 * block holds one task loop, one engine and a lazily started environment, while each test gets its
 * own loopback HTTP server and folder. A Page pairs a controller with a RecordingEvents sink,
 * which turns callbacks into log lines and message lists and offers hooks for approving
 * navigations and answering resource requests. Helpers such as load, evaluate and
 * wait_for_messages start an action and then spin the shared loop with run_until until the
 * recorded state changes, so callbacks are only seen while the loop runs. SetUpTestSuite must run
 * before any fixture instance is built, because the loop and engine references read s_shared at
 * construction.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/webview/chromium/ChromiumEngine.h"
#include "shell/webview/chromium/ChromiumEnvironment.h"
#include "LoopbackHttpServer.h"
#include "NullControllerEvents.h"
#include "TaskLoop.h"
#include "TemporaryFolder.h"

namespace kesto::test {

// A message and the URL it came from. The defaulted equality lets tests compare whole records and
// use gmock container matchers over lists of them.
struct ReceivedMessage {
    std::string message;
    std::string source_url;
    friend bool operator==(ReceivedMessage const&, ReceivedMessage const&) = default;
};

// Records what a controller reports, in order, as short lines ("starting <url>",
// "content", "completed <url> ok", "new-window <url>", "close", "failed").
class RecordingEvents final : public NullControllerEvents {
public:
    std::vector<std::string> log;
    std::vector<ReceivedMessage> messages;
    // The sending document of each message, in the same order.
    std::vector<webview::DocumentId> senders;
    // Decides each navigation, and its result is what on_navigation_starting returns. The default
    // allows every URL; tests replace it to refuse chosen URLs.
    std::function<bool(std::string const&)> allow_navigation = [](std::string const&) { return true; };
    // Receives each request that matches a controller filter, along with ownership of its
    // responder. When this is unset, both go out of scope at the end of on_resource_requested
    // without an answer.
    std::function<void(webview::ResourceRequest, std::unique_ptr<webview::ResourceResponder>)> on_request;

    // Counts log lines that begin with prefix. For example, with log {"starting a", "completed a
    // ok"}, count("completed ") is 1; load and the tests compare such counts before and after an
    // action.
    size_t count(std::string_view prefix) const
    {
        return static_cast<size_t>(std::ranges::count_if(log, [&](auto const& line) { return line.starts_with(prefix); }));
    }

    // ^ControllerEvents
    bool on_navigation_starting(std::string const& url) override
    {
        log.push_back("starting " + url);
        return allow_navigation(url);
    }
    void on_content_loading() override { log.push_back("content"); }
    void on_navigation_completed(std::string const& url, bool success) override
    {
        log.push_back("completed " + url + (success ? " ok" : " failed"));
    }
    void on_new_window_requested(std::string const& url) override { log.push_back("new-window " + url); }
    void on_window_close_requested() override { log.push_back("close"); }
    // Messages and senders are appended together, so index n of both lists refers to the same
    // message.
    void on_web_message_received(std::string const& message, std::string const& source_url, webview::DocumentId const& sender) override
    {
        messages.push_back({ message, source_url });
        senders.push_back(sender);
    }
    void on_resource_requested(webview::ResourceRequest request, std::unique_ptr<webview::ResourceResponder> responder) override
    {
        if (on_request)
            on_request(std::move(request), std::move(responder));
    }
    void on_process_failed(std::string const&) override { log.push_back("failed"); }
};

// A controller with its events, driven through the test's loop.
struct Page {
    std::unique_ptr<webview::Controller> controller;
    std::unique_ptr<RecordingEvents> events;
};

// The tests of one process share a browser (and its loop and engine) where they can: a
// browser takes a second or two to start.
class ChromiumTest : public ::testing::Test {
    // Members are built in declaration order, so the loop exists before the engine takes its
    // poster. They are destroyed in reverse, so the environment goes before the folder holding its
    // profile, and the engine goes before the loop.
    struct Shared {
        TaskLoop loop;
        webview::chromium::ChromiumEngine engine { loop.poster() };
        TemporaryFolder folder;
        std::shared_ptr<webview::chromium::ChromiumEnvironment> environment;
    };
    static inline Shared* s_shared { nullptr };

public:
    // Allocated once per suite. Every fixture instance binds its loop and engine references to it,
    // so no instance may outlive TearDownTestSuite.
    static void SetUpTestSuite() { s_shared = new Shared; }
    static void TearDownTestSuite()
    {
        delete s_shared;
        s_shared = nullptr;
    }

protected:
    TaskLoop& loop { s_shared->loop };
    webview::chromium::ChromiumEngine& engine { s_shared->engine };
    LoopbackHttpServer server;
    // A folder of the test's own, for environments apart from the shared one.
    TemporaryFolder folder;

    // Only the profile folder and the language are set; every other option keeps its default.
    webview::EnvironmentOptions options_for(std::filesystem::path const& profile) const
    {
        webview::EnvironmentOptions options;
        options.user_data_folder = profile;
        options.language = "en-US";
        return options;
    }

    // On failure, the expectation records the engine's message and nullptr is returned. On
    // success, the result is downcast, which also yields nullptr if the engine returned another
    // environment type.
    std::shared_ptr<webview::chromium::ChromiumEnvironment> open_environment(webview::EnvironmentOptions const& options)
    {
        auto environment = engine.create_environment(options);
        EXPECT_TRUE(environment.has_value()) << (environment ? "" : environment.error().message);
        if (!environment)
            return nullptr;
        return std::dynamic_pointer_cast<webview::chromium::ChromiumEnvironment>(*environment);
    }

    // The shared environment; a new browser when the last one was released or has died.
    std::shared_ptr<webview::chromium::ChromiumEnvironment> const& environment()
    {
        // A browser is started when none was opened yet, when release_environment dropped it, or
        // when it is no longer running. It reuses the suite's folder as its profile.
        if (!s_shared->environment || !s_shared->environment->is_running())
            s_shared->environment = open_environment(options_for(s_shared->folder.path()));
        return s_shared->environment;
    }

    void release_environment() { s_shared->environment.reset(); }

    // With no environment given, the shared one is used and started if needed. On failure
    // page.controller stays null, so callers check it before use. The events object lives on the
    // heap, so the reference handed to the controller stays valid when the Page is moved.
    Page open_page(std::shared_ptr<webview::chromium::ChromiumEnvironment> const& on = nullptr)
    {
        Page page;
        page.events = std::make_unique<RecordingEvents>();
        auto controller = engine.create_controller(on ? on : environment(), 1, *page.events);
        EXPECT_TRUE(controller.has_value()) << (controller ? "" : controller.error().message);
        if (controller)
            page.controller = std::move(*controller);
        return page;
    }

    // Navigates and waits for the navigation's completion.
    bool load(Page& page, std::string const& url)
    {
        // Counting completions first lets the wait ignore earlier ones. The result is that of
        // run_until, so it is false if the wait gave up; a completion that reports failure still
        // counts.
        size_t const before = page.events->count("completed ");
        EXPECT_TRUE(page.controller->navigate(url).has_value());
        return loop.run_until([&] { return page.events->count("completed ") > before; });
    }

    // The callback fills result; if the loop stops waiting first, "no completion" is returned
    // instead.
    Result<std::string> evaluate(Page& page, std::string const& script, webview::DocumentId const& document = webview::DocumentId::top_level())
    {
        std::optional<Result<std::string>> result;
        page.controller->execute_script(script, [&](Result<std::string> value) { result = std::move(value); }, document);
        if (!loop.run_until([&] { return result.has_value(); }))
            return failure("no completion");
        return std::move(*result);
    }

    // A page on the shared browser showing a plain document from the test's server.
    Page open_loaded_page()
    {
        // Registers page.html on this test's server each time the helper is called.
        server.serve("/page.html", "<!doctype html><title>page</title>");
        auto page = open_page();
        EXPECT_TRUE(page.controller && load(page, server.origin() + "page.html"));
        return page;
    }

    struct Evaluation {
        char const* script;
        char const* expected;
    };

    // A failed evaluation compares as "error", which differs from any expected JSON text; each
    // mismatch prints its script.
    void expect_evaluations(Page& page, std::span<Evaluation const> evaluations)
    {
        for (auto const& evaluation : evaluations)
            EXPECT_EQ(evaluate(page, evaluation.script).value_or("error"), evaluation.expected) << evaluation.script;
    }

    // Waits for a running total, not for new messages, so a test that already has one message
    // passes 2 to wait for the next.
    bool wait_for_messages(Page& page, size_t count)
    {
        return loop.run_until([&] { return page.events->messages.size() >= count; });
    }
};

}
