#include <benchmark/benchmark.h>

#include "acl/AccessAuthority.h"
#include "acl/CustomSchemeRegistry.h"
#include "acl/OriginClassifier.h"
#include "bridge/Channel.h"
#include "bridge/CommandSet.h"
#include "bridge/Transport.h"
#include "bridge/WebviewHost.h"

using namespace kesto;
using namespace kesto::bridge;

namespace {

constexpr std::string_view KEY = "0123456789abcdefghij";

class OneWebview final : public WebviewHost {
public:
    std::optional<std::string> window_of_webview(std::string const& label) const override
    {
        return label == "main" ? std::optional<std::string>("main") : std::nullopt;
    }
    void evaluate_later(std::string, std::string script) override { benchmark::DoNotOptimize(script); }
};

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

// The application's tables and authority, with a cheap command answering at once in the
// place of the app set's `version`.
struct CallPath {
    OneWebview host;
    CommandRegistry commands;
    std::unique_ptr<acl::AccessAuthority> authority { std::move(acl::AccessAuthority::create(acl::build_permission_tables().value()).value()) };
    acl::CustomSchemeRegistry schemes;
    acl::OriginClassifier origins { web::parse_url("https://app.talvo.com/").value(), schemes };
    std::shared_ptr<ChannelHub> channels { ChannelHub::create(host) };
    Transport transport { {
        .invoke_key = std::string(KEY),
        .authority = *authority,
        .origins = origins,
        .commands = commands,
        .host = host,
        .channels = *channels,
    } };

    CallPath()
    {
        CommandSet app("app");
        app.add("version", [](Invocation invocation) { invocation.respond(Answer::json("1.0.0")); });
        commands.add(std::move(app));
    }

    static webview::ResourceRequest request(std::string_view path)
    {
        std::string_view const body = "{}";
        return {
            .method = "POST",
            .url = "http://ipc.localhost/" + std::string(path),
            .headers = {
                { "Content-Type", "application/json" },
                { "Kesto-Callback", "3021376522" },
                { "Kesto-Error", "1201855923" },
                { "Kesto-Invoke-Key", std::string(KEY) },
                { "Origin", "https://app.talvo.com" },
            },
            .body = { body.begin(), body.end() },
        };
    }

    void run(benchmark::State& state, std::string_view path)
    {
        auto const prototype = request(path);
        webview::ResourceResponse response;
        for (auto _ : state) {
            transport.handle_scheme_request("main", prototype, std::make_unique<KeptResponse>(response));
            benchmark::DoNotOptimize(response);
        }
        if (response.status != 200)
            state.SkipWithError("the call was not answered");
    }
};

}

// One custom-scheme call of a granted command from the front end, request to response.
static void BM_TransportCheapCommand(benchmark::State& state)
{
    CallPath path;
    path.run(state, "plugin%3Aapp%7Cversion");
}
BENCHMARK(BM_TransportCheapCommand);

// One call refused by the permission check, request to response.
static void BM_TransportRefusal(benchmark::State& state)
{
    CallPath path;
    path.run(state, "plugin%3Awindow%7Cset_title");
}
BENCHMARK(BM_TransportRefusal);
