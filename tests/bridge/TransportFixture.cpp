/*
 * Builds the transport that the bridge tests drive. It adds grants for a "test" plugin to the
 * application's permission tables, then creates an access authority over them, an origin
 * classifier for the front-end URL and a channel hub on `FakeHost`. The command registry holds the
 * test commands and the channel's own command set. Tests build requests with `request()` and
 * message texts with `message()`, then read answers from a `ResponseSlot` or from the host.
 * `later` starts threads that `settle()` joins, and the destructor calls it.
 */
#include "TransportFixture.h"

#include <gtest/gtest.h>

#include "bridge/BridgeCall.h"

namespace kesto::bridge::test {

namespace {

acl::PermissionTables test_tables()
{
    auto tables = acl::build_permission_tables();
    EXPECT_TRUE(tables.has_value());
    // Commands left out of this list, such as `nope`, stay without a grant and are refused.
    for (auto const* command : { "echo", "answer", "later", "drop", "twice" }) {
        // No scope, the window pattern "main", no web-view pattern and a local context. Any web
        // view of window "main", such as "side", is granted, "other" is not, and non-local origins
        // are refused.
        tables->allowed[std::string("plugin:test|") + command] = { acl::ResolvedGrant {
            .scope_id = std::nullopt,
            .window_patterns = { "main" },
            .webview_patterns = {},
            .context = acl::ExecutionContext::local(),
        } };
    }
    return std::move(*tables);
}

Answer echo(CallBody const& body)
{
    // A JSON body is answered as JSON. Any other body must hold `Bytes`.
    if (auto const* json = std::get_if<JsonBody>(&body))
        return Answer::json(json->value);
    return Answer::bytes(std::get<Bytes>(body));
}

Answer answer_as_asked(CallBody const& body)
{
    auto const& value = std::get<JsonBody>(body).value;
    // The keys are checked in order json, bytes, failure. "json" must be a string and is answered
    // as raw text, so the transport sees its exact length and form.
    if (value.contains("json"))
        return Answer::json_text(value["json"].get<std::string>());
    if (value.contains("bytes"))
        return Answer::bytes(Bytes(value["bytes"].get<size_t>(), 7));
    return Answer::failure(value["failure"]);
}

}

TransportFixture::TransportFixture()
{
    // Authority, origins and channels must be set before `make_transport`, which dereferences all
    // three.
    auto created = acl::AccessAuthority::create(test_tables());
    EXPECT_TRUE(created.has_value());
    authority = std::move(*created);
    origins.emplace(web::parse_url("https://app.talvo.com/").value(), schemes);
    // The data store given to the channel command set below is the hub's own, so bodies the
    // transport stores can be found by the fetch command.
    channels = ChannelHub::create(host);

    CommandSet set("test");
    set.add("echo", [](Invocation invocation) { invocation.respond(echo(invocation.body)); });
    set.add("answer", [](Invocation invocation) { invocation.respond(answer_as_asked(invocation.body)); });
    // The invocation moves into a worker thread, so it answers after `handle_*` has returned. The
    // lock guards `m_threads` against `settle`.
    set.add("later", [this](Invocation invocation) {
        std::lock_guard lock(m_threads_lock);
        m_threads.emplace_back([invocation = std::move(invocation)]() mutable {
            invocation.respond(Answer::json("from a worker"));
        });
    });
    // The invocation is destroyed without an answer. The transport tests expect an error answer in
    // its place.
    set.add("drop", [](Invocation) { });
    set.add("twice", [](Invocation invocation) {
        invocation.respond(Answer::json("first"));
        invocation.respond(Answer::json("second"));
    });
    commands.add(std::move(set));
    commands.add(make_channel_command_set(channels->data_store()));

    // Empty hooks.
    transport = make_transport({}, {});
}

std::unique_ptr<Transport> TransportFixture::make_transport(std::function<void(std::move_only_function<void()>)> elsewhere, std::function<bool(std::move_only_function<void()>)> back)
{
    return std::make_unique<Transport>(Transport::Dependencies {
        .invoke_key = std::string(TEST_KEY),
        .authority = *authority,
        .origins = *origins,
        .commands = commands,
        .host = host,
        .channels = *channels,
        .elsewhere = std::move(elsewhere),
        .back = std::move(back),
    });
}

TransportFixture::~TransportFixture()
{
    // Runs before the members are destroyed, so workers from `later` still answer into a live
    // transport.
    settle();
}

void TransportFixture::settle()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_threads_lock);
        // The list is swapped out under the lock and joined outside it, so the lock is not held
        // while waiting.
        threads.swap(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
}

webview::ResourceRequest TransportFixture::request(std::string_view cmd, std::string_view json_body) const
{
    std::string path;
    // Only ':' and '|' are encoded: "plugin:test|echo" becomes "plugin%3Atest%7Cecho".
    for (char const c : cmd) {
        if (c == ':')
            path += "%3A";
        else if (c == '|')
            path += "%7C";
        else
            path.push_back(c);
    }
    // Callback 11, error 12, the test key, the front-end origin and a JSON content type.
    // `TransportTest` edits these one at a time.
    return {
        .method = "POST",
        .url = "http://ipc.localhost/" + path,
        .headers = {
            { "Content-Type", "application/json" },
            { "Kesto-Callback", "11" },
            { "Kesto-Error", "12" },
            { "Kesto-Invoke-Key", std::string(TEST_KEY) },
            { "Origin", std::string(FRONTEND_ORIGIN) },
        },
        .body = { json_body.begin(), json_body.end() },
    };
}

std::shared_ptr<ResponseSlot> TransportFixture::send(webview::ResourceRequest request, std::string const& webview_label)
{
    // The slot is shared with the responder, so it outlives it and records its answers and its
    // destruction.
    auto slot = std::make_shared<ResponseSlot>();
    transport->handle_scheme_request(webview_label, std::move(request), std::make_unique<RecordingResponder>(slot));
    return slot;
}

webview::ResourceResponse TransportFixture::call(webview::ResourceRequest request, std::string const& webview_label)
{
    auto slot = send(std::move(request), webview_label);
    std::lock_guard lock(slot->lock);
    // Expects an answer already recorded. A command that answers later, such as `later`, leaves an
    // empty response here.
    EXPECT_TRUE(slot->response.has_value());
    return slot->response.value_or(webview::ResourceResponse {});
}

std::string TransportFixture::message(std::string_view cmd, std::string_view payload_json, bool blocked, std::string_view key)
{
    // Ids 21 and 22, unlike the 11 and 12 of `request`. `blocked` sets
    // `options.customProtocolIpcBlocked`.
    Json message {
        { "cmd", cmd },
        { "callback", 21 },
        { "error", 22 },
        { "options", { { "customProtocolIpcBlocked", blocked } } },
        { "payload", Json::parse(payload_json) },
        { "__KESTO_INVOKE_KEY__", key },
    };
    return message.dump();
}

std::optional<std::string> header(webview::ResourceResponse const& response, std::string_view name)
{
    auto value = find_header(response.headers, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::string body_text(webview::ResourceResponse const& response)
{
    return { response.body.begin(), response.body.end() };
}

}
