#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "TransportWiring.h"
#include "bridge/WebviewHost.h"

namespace kesto::bench {

inline constexpr std::string_view BENCH_INVOKE_KEY = "0123456789abcdefghij";

// One web view "main" in the window "main"; scripts to evaluate are kept, the last one
// readable, instead of reaching a page.
class OneWebview final : public bridge::WebviewHost {
public:
    std::optional<std::string> window_of_webview(std::string const& label) const override
    {
        return label == "main" ? std::optional<std::string>("main") : std::nullopt;
    }
    void evaluate_later(std::string, webview::DocumentId, std::string script) override
    {
        benchmark::DoNotOptimize(script);
        last_script = std::move(script);
    }

    std::string last_script;
};

// Puts the response in a slot of the caller's.
class KeptResponse final : public webview::ResourceResponder {
public:
    explicit KeptResponse(webview::ResourceResponse& slot)
        : m_slot(slot)
    {
    }
    void respond(webview::ResourceResponse response) override { m_slot = std::move(response); }

private:
    webview::ResourceResponse& m_slot;
};

// The transport wired as the application wires it, for one web view "main": a cheap
// command answering at once in the place of the app set's `version`, and the internal
// channel set.
struct TransportFixture {
    OneWebview host;
    TransportWiring wiring { host, "https://app.talvo.com", BENCH_INVOKE_KEY };

    TransportFixture()
    {
        bridge::CommandSet app("app");
        app.add("version", [](bridge::Invocation invocation) { invocation.respond(bridge::Answer::json("1.0.0")); });
        wiring.commands.add(std::move(app));
    }

    // A call from the front end, as the page's transport script sends it; `path` is the
    // command as it stands in the URL (percent-encoded).
    static webview::ResourceRequest request(std::string_view path, std::string_view body = "{}")
    {
        return {
            .method = "POST",
            .url = "http://ipc.localhost/" + std::string(path),
            .headers = {
                { "Content-Type", "application/json" },
                { "Kesto-Callback", "3021376522" },
                { "Kesto-Error", "1201855923" },
                { "Kesto-Invoke-Key", std::string(BENCH_INVOKE_KEY) },
                { "Origin", "https://app.talvo.com" },
            },
            .body = { body.begin(), body.end() },
        };
    }

    webview::ResourceResponse call(webview::ResourceRequest request)
    {
        webview::ResourceResponse response;
        wiring.transport.handle_scheme_request("main", std::move(request), std::make_unique<KeptResponse>(response));
        return response;
    }
};

}
