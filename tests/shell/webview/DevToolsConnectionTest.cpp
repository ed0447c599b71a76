/*
 * Tests DevToolsConnection against a FakeBrowser over a socket pair. Each test writes raw protocol
 * bytes as the browser would, and the connection's callbacks record what they get as strings in an
 * Inbox. Commands go out through send or call, and the fake browser reads them back to learn the
 * ids that replies must echo. Callbacks run on the I/O thread, so each check first waits for a
 * count of Inbox items and then compares a snapshot. The tests cover reply matching, event
 * filtering, framing across writes, the pipe ending, timeouts and oversized messages.
 */
#include <gtest/gtest.h>

#include "shell/webview/chromium/DevToolsConnection.h"
#include "FakeBrowser.h"

using namespace kesto;
using namespace kesto::webview::chromium;
using namespace kesto::test;

namespace {

// Turns a reply into one comparable string: "ok " plus the result's JSON text, or "error " plus
// the failure's message.
std::string describe(Result<Json> const& reply)
{
    return reply ? "ok " + to_json_text(*reply) : "error " + reply.error().message;
}

}

TEST(DevToolsConnection, RepliesFindTheirCommandsAndEventsKeepTheirOrder)
{
    FakeBrowser browser;
    Inbox inbox;
    DevToolsConnection connection(browser.take_connection_socket(),
        { .on_event = [&](DevToolsConnection&, Json event) { inbox.add("event " + event["method"].get<std::string>()); }, .on_closed = {} });

    // An empty session argument leaves sessionId out of the command, as checked below; the second
    // command names session S1.
    connection.send("Target.createTarget", Json { { "url", "about:blank" } }, {}, [&](Result<Json> reply) { inbox.add("first " + describe(reply)); });
    connection.send("Runtime.evaluate", Json { { "expression", "1" } }, "S1", [&](Result<Json> reply) { inbox.add("second " + describe(reply)); });
    auto const first = browser.read_command();
    auto const second = browser.read_command();
    EXPECT_EQ(first["method"], "Target.createTarget");
    EXPECT_FALSE(first.contains("sessionId"));
    EXPECT_EQ(second["sessionId"], "S1");
    EXPECT_EQ(second["params"]["expression"], "1");

    // Out of order, split across writes, with events between; a message that is not one
    // the browser writes (a number where a map must be) is passed over.
    std::string const stream = FakeBrowser::message(R"({"method":"Page.one","params":{}})")
        + FakeBrowser::message(R"({"id":)" + to_json_text(second["id"]) + R"(,"error":{"code":-32000,"message":"no such context"}})")
        + FakeBrowser::message(R"({"method":"Page.two","params":{}})")
        + std::string("\xD8\x18\x5A\x00\x00\x00\x01\x07", 8)
        + FakeBrowser::message(R"({"id":)" + to_json_text(first["id"]) + R"(,"result":{"targetId":"T"}})");
    // Seven-byte pieces put write boundaries inside headers and bodies, so the reader must join
    // pieces of one message across several reads.
    for (size_t i = 0; i < stream.size(); i += 7)
        browser.write(std::string_view(stream).substr(i, 7));

    // Four items are expected: two events and two replies. The unreadable message adds none and
    // does not end the connection.
    ASSERT_TRUE(inbox.wait_for(4));
    // Replies follow stream order, not send order: the second command's error arrives before the
    // first command's result, each matched by its echoed id.
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> {
                                    "event Page.one",
                                    "second error no such context",
                                    "event Page.two",
                                    R"(first ok {"targetId":"T"})",
                                }));
}

TEST(DevToolsConnection, EventsNotWantedAreDroppedInAnyFormAndTheRestPassInOrder)
{
    FakeBrowser browser;
    Inbox inbox;
    DevToolsConnection connection(browser.take_connection_socket(),
        { .on_event = [&](DevToolsConnection&, Json event) { inbox.add("event " + to_json_text(event)); }, .on_closed = {},
            .wants_event = [](std::string_view method) { return method != "Network.dataReceived"; } });
    // A reply is sent for here so that the filter can be shown to leave replies alone, even one
    // whose result holds a method member.
    connection.send("Runtime.evaluate", Json::object(), {}, [&](Result<Json> reply) { inbox.add("reply " + describe(reply)); });
    auto const command = browser.read_command();

    // Known by its leading name: never read, so what follows the name need not be readable.
    auto unreadable = FakeBrowser::message(R"({"method":"Network.dataReceived","params":{}})");
    // Overwriting the final byte spoils the end of the message, so it could not be read whole; the
    // expectations show it still leaves no trace.
    unreadable.back() = '\x07';
    std::string const messages[] = {
        unreadable,
        // Other members first reach the check after reading.
        FakeBrowser::message(R"({ "params": {}, "method": "Network.dataReceived" })"),
        // A method that only starts like an unwanted one passes, and so does a mention.
        FakeBrowser::message(R"({"method":"Network.dataReceivedLater","params":{}})"),
        FakeBrowser::message(R"({"method":"Runtime.bindingCalled","params":{"payload":"Network.dataReceived"}})"),
        FakeBrowser::message(R"({"id":)" + to_json_text(command["id"]) + R"(,"result":{"method":"Network.dataReceived"}})"),
    };
    for (auto const& message : messages)
        browser.write(message);

    // Only the three messages that pass the filter are awaited; the two dataReceived forms are
    // expected to add nothing.
    ASSERT_TRUE(inbox.wait_for(3));
    // Messages arrive in order: a later one shows that nothing else is still on its way.
    browser.write(FakeBrowser::message(R"({"method":"Page.last","params":{}})"));
    ASSERT_TRUE(inbox.wait_for(4));
    // The dataReceived event whose method comes after params is missing too, so it was dropped
    // after reading, while the reply passes untouched.
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> {
                                    R"(event {"method":"Network.dataReceivedLater","params":{}})",
                                    R"(event {"method":"Runtime.bindingCalled","params":{"payload":"Network.dataReceived"}})",
                                    R"(reply ok {"method":"Network.dataReceived"})",
                                    R"(event {"method":"Page.last","params":{}})",
                                }));
}

TEST(DevToolsConnection, TheEndOfThePipeFailsEveryWaiterAndLaterCommand)
{
    FakeBrowser browser;
    Inbox inbox;
    DevToolsConnection connection(browser.take_connection_socket(),
        { .on_event = {}, .on_closed = [&] { inbox.add("closed"); } });

    connection.send("Browser.getVersion", Json::object(), {}, [&](Result<Json> reply) { inbox.add(describe(reply)); });
    // Hanging up only after the command reached the browser means the waiter fails because the
    // pipe ended, not because sending failed.
    ASSERT_FALSE(browser.read_command().is_null());
    browser.hang_up();
    ASSERT_TRUE(inbox.wait_for(2));
    // The pending waiter is failed before on_closed runs, and both carry the same reason.
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> { "error the browser process has ended", "closed" }));
    EXPECT_FALSE(connection.is_open());

    // A blocking call on the closed connection fails at once with the same message rather than
    // waiting for a timeout.
    auto const late = connection.call("Browser.getVersion", Json::object());
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().message, "the browser process has ended");
}

TEST(DevToolsConnection, ALargeMessageArrivesWholeBetweenSmallOnes)
{
    FakeBrowser browser;
    Inbox inbox;
    DevToolsConnection connection(browser.take_connection_socket(),
        { .on_event = [&](DevToolsConnection&, Json event) {
             // Records the method and the length of params.text, which is 0 when text is missing,
             // so a 9 MiB payload can be checked without comparing it.
             inbox.add(event["method"].get<std::string>() + " " + std::to_string(event["params"].value("text", std::string()).size()));
         },
            .on_closed = {} });
    // Larger than the room the reader keeps between messages, written in uneven pieces.
    Json large { { "method", "Page.large" }, { "params", { { "text", std::string(9 * 1024 * 1024 + 3, 'x') } } } };
    // The large message is framed straight from its Json, so it does not go through text parsing.
    auto const stream = FakeBrowser::message(R"({"method":"Page.before","params":{}})") + write_protocol_message(large)
        + FakeBrowser::message(R"({"method":"Page.after","params":{}})");
    // Pieces of 700,001 bytes split the stream, about 9.4 MB, into fourteen writes, none of them
    // aligned with a message boundary.
    for (size_t at = 0; at < stream.size(); at += 700'001)
        browser.write(std::string_view(stream).substr(at, 700'001));
    ASSERT_TRUE(inbox.wait_for(3));
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> { "Page.before 0", "Page.large " + std::to_string(9 * 1024 * 1024 + 3), "Page.after 0" }));
}

TEST(DevToolsConnection, AStreamOutOfStepEndsTheConnectionAsIfTheBrowserHadGone)
{
    FakeBrowser browser;
    Inbox inbox;
    DevToolsConnection connection(browser.take_connection_socket(),
        { .on_event = [&](DevToolsConnection&, Json event) { inbox.add("event " + event["method"].get<std::string>()); }, .on_closed = [&] { inbox.add("closed"); } });
    connection.send("Browser.getVersion", Json::object(), {}, [&](Result<Json> reply) { inbox.add(describe(reply)); });
    ASSERT_FALSE(browser.read_command().is_null());
    // Plain text follows a valid message where a framed message should start, so everything after
    // Page.one is out of step.
    browser.write(FakeBrowser::message(R"({"method":"Page.one","params":{}})") + "{\"id\":1}" + std::string(8, '\0'));
    ASSERT_TRUE(inbox.wait_for(3));
    // Page.one is still delivered, then the waiting command fails and on_closed runs, just as
    // after a hang-up.
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> { "event Page.one", "error the browser process has ended", "closed" }));
}

TEST(DevToolsConnection, ABlockingCallGivesUpAfterItsTimeout)
{
    FakeBrowser browser;
    DevToolsConnection connection(browser.take_connection_socket(), {});
    // The fake browser never reads or answers, so only the 50 ms timeout can end the call, with an
    // error naming the method.
    auto const reply = connection.call("Browser.getVersion", Json::object(), {}, std::chrono::milliseconds(50));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "the browser did not answer Browser.getVersion in time");
}

TEST(DevToolsConnection, AMessageAboveTheLimitIsPassedOverItsWaiterFailsAndTheNextArrive)
{
    FakeBrowser browser;
    Inbox inbox;
    DevToolsConnection connection(browser.take_connection_socket(),
        { .on_event = [&](DevToolsConnection&, Json event) { inbox.add("event " + event["method"].get<std::string>()); }, .on_closed = {} });
    connection.send("Runtime.evaluate", Json::object(), {}, [&](Result<Json> reply) { inbox.add("large " + describe(reply)); });
    connection.send("Runtime.evaluate", Json::object(), {}, [&](Result<Json> reply) { inbox.add("small " + describe(reply)); });
    // Commands arrive in the order they were sent, so the first id read belongs to the callback
    // labelled large.
    auto const large_id = browser.read_command()["id"].get<uint64_t>();
    auto const small_id = browser.read_command()["id"].get<uint64_t>();

    // A message one byte above the limit: its envelope, "id", then a string that fills it,
    // written a mebibyte at a time. An event above the limit goes the same way.
    auto const write_oversized = [&](std::string const& leading_members) {
        // By the expected error text the limit is 268,435,456 bytes, so this message is
        // 268,435,457 bytes long.
        size_t const size = MAX_PROTOCOL_MESSAGE_SIZE + 1;
        // The string's length is what remains after the envelope header, the opening 0xBF byte,
        // the leading members, the 0x7A byte with its four length bytes, and the closing 0xFF
        // byte.
        size_t const contents = size - ENVELOPE_HEADER_SIZE - 1 - leading_members.size() - 5 - 1;
        std::string head { '\xD8', '\x18', '\x5A' };
        // The length after the header goes out as four big-endian bytes, shifted 24, 16, 8, then
        // 0.
        for (int shift = 24; shift >= 0; shift -= 8)
            head.push_back(static_cast<char>((size - ENVELOPE_HEADER_SIZE) >> shift));
        head += '\xBF' + leading_members + '\x7A';
        for (int shift = 24; shift >= 0; shift -= 8)
            head.push_back(static_cast<char>(contents >> shift));
        browser.write(head);
        // The body goes out a mebibyte at a time, and the last piece is cut to what remains, so
        // exactly `contents` bytes are written.
        std::string const chunk(1024 * 1024, 'x');
        for (size_t sent = 0; sent < contents; sent += chunk.size())
            browser.write(std::string_view(chunk).substr(0, std::min(chunk.size(), contents - sent)));
        // The closing byte makes the message complete at exactly the oversized length.
        browser.write("\xFF");
    };
    // The id member: the fixed bytes before "id" and after it, then large_id as four big-endian
    // bytes, so the oversized reply matches the first command.
    std::string id_member = std::string("\x62id\x1A", 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        id_member.push_back(static_cast<char>(large_id >> shift));
    // The oversized reply fails only its own waiter, with a message that gives both sizes.
    write_oversized(id_member + "\x66result");
    // The oversized event carries no id, so it is dropped without any callback.
    write_oversized("\x66method\x66Page.x\x66params");
    browser.write(FakeBrowser::message(R"({"method":"Page.after","params":{}})"));
    browser.write(FakeBrowser::message(R"({"id":)" + std::to_string(small_id) + R"(,"result":{"value":1}})"));

    ASSERT_TRUE(inbox.wait_for(3));
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> {
                                    "large error the browser's reply of 268435457 bytes is larger than the limit of 268435456 bytes",
                                    "event Page.after",
                                    R"(small ok {"value":1})",
                                }));
    // Unlike a stream out of step, skipping oversized messages leaves the connection open and
    // reading.
    EXPECT_TRUE(connection.is_open());
}
