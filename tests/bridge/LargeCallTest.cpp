#include <gtest/gtest.h>

#include <deque>

#include "TransportFixture.h"
#include "bridge/EvaluatedScripts.h"
#include "bridge/RequestParser.h"

using namespace kesto;
using namespace kesto::bridge;
using namespace kesto::bridge::test;

namespace {

constexpr char const* FRONTEND_PAGE = "https://app.talvo.com/tours";
webview::DocumentId const SENDER("the front end's document");

// A JSON string of exactly `size` bytes.
std::string json_string_of(size_t size)
{
    return "\"" + std::string(size - 2, 'a') + "\"";
}

// The hooks a transport reads large calls through, run only when the test says: what
// another thread would run, and what it posts back to the main thread.
struct HeldTasks {
    std::deque<std::move_only_function<void()>> elsewhere;
    std::deque<std::move_only_function<void()>> back;
    bool loop_ended { false };

    std::function<void(std::move_only_function<void()>)> to_elsewhere()
    {
        return [this](std::move_only_function<void()> task) { elsewhere.push_back(std::move(task)); };
    }
    std::function<bool(std::move_only_function<void()>)> to_back()
    {
        return [this](std::move_only_function<void()> task) {
            if (loop_ended)
                return false;
            back.push_back(std::move(task));
            return true;
        };
    }
    static void run_all(std::deque<std::move_only_function<void()>>& tasks)
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
};

}

TEST(LargeCall, ABodyOrMessageAboveTheLimitIsRefusedWithItsSize)
{
    TransportFixture fixture;
    std::string const limit = std::to_string(MAX_CALL_SIZE);
    std::string const over = std::to_string(MAX_CALL_SIZE + 1);

    // JSON and raw bytes alike; a body at the limit is read.
    auto json = fixture.request("plugin:test|echo", json_string_of(MAX_CALL_SIZE + 1));
    auto refused = fixture.call(std::move(json));
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(body_text(refused), "request body of " + over + " bytes is larger than the limit of " + limit + " bytes");

    auto bytes = fixture.request("plugin:test|echo");
    bytes.headers[0].second = "application/octet-stream";
    bytes.body.assign(MAX_CALL_SIZE + 1, 7);
    EXPECT_EQ(body_text(fixture.call(std::move(bytes))), "request body of " + over + " bytes is larger than the limit of " + limit + " bytes");

    auto bytes_at_limit = fixture.request("plugin:test|echo");
    bytes_at_limit.headers[0].second = "application/octet-stream";
    bytes_at_limit.body.assign(MAX_CALL_SIZE, 7);
    auto const at_limit = fixture.call(std::move(bytes_at_limit));
    EXPECT_EQ(at_limit.status, 200);
    EXPECT_EQ(at_limit.body.size(), MAX_CALL_SIZE);

    // On the message channel the message as a whole counts.
    std::string message = TransportFixture::message("plugin:test|echo", "\"\"");
    message.insert(message.find("\"\"") + 1, MAX_CALL_SIZE + 1 - message.size(), 'a');
    fixture.transport->handle_web_message("main", message, FRONTEND_PAGE, SENDER);
    EXPECT_EQ(fixture.host.scripts(), std::vector<std::string> { console_error_script("message of " + over + " bytes is larger than the limit of " + limit + " bytes") });
}

TEST(LargeCall, ALargeCallIsReadElsewhereWhileSmallOnesAreAnsweredAtOnce)
{
    TransportFixture fixture;
    HeldTasks tasks;
    auto transport = fixture.make_transport(tasks.to_elsewhere(), tasks.to_back());
    std::string const large = json_string_of(Transport::READ_IN_PLACE_SIZE + 1);

    auto slot = std::make_shared<ResponseSlot>();
    transport->handle_scheme_request("main", fixture.request("plugin:test|echo", large), std::make_unique<RecordingResponder>(slot));
    transport->handle_web_message("main", TransportFixture::message("plugin:test|echo", large), FRONTEND_PAGE, SENDER);
    EXPECT_EQ(tasks.elsewhere.size(), 2u);
    EXPECT_FALSE(slot->response.has_value());
    EXPECT_TRUE(fixture.host.scripts().empty());

    // Meanwhile a small call is read and answered where it arrives.
    auto small = std::make_shared<ResponseSlot>();
    transport->handle_scheme_request("main", fixture.request("plugin:test|echo", "[1]"), std::make_unique<RecordingResponder>(small));
    ASSERT_TRUE(small->response.has_value());
    EXPECT_EQ(body_text(*small->response), "[1]");

    // Read, then answered once back on the main thread.
    HeldTasks::run_all(tasks.elsewhere);
    EXPECT_FALSE(slot->response.has_value());
    HeldTasks::run_all(tasks.back);
    ASSERT_TRUE(slot->response.has_value());
    EXPECT_EQ(body_text(*slot->response), large);
    EXPECT_EQ(fixture.host.scripts(), std::vector<std::string> { answer_script(21, large) });
}

TEST(LargeCall, ALargeCallWhoseTransportOrLoopIsGoneIsFailedNotAnswered)
{
    TransportFixture fixture;
    std::string const large = json_string_of(Transport::READ_IN_PLACE_SIZE + 1);

    // The transport goes while the call is being read.
    HeldTasks tasks;
    auto transport = fixture.make_transport(tasks.to_elsewhere(), tasks.to_back());
    auto slot = std::make_shared<ResponseSlot>();
    transport->handle_scheme_request("main", fixture.request("plugin:test|echo", large), std::make_unique<RecordingResponder>(slot));
    HeldTasks::run_all(tasks.elsewhere);
    transport.reset();
    HeldTasks::run_all(tasks.back);
    EXPECT_FALSE(slot->response.has_value());
    EXPECT_TRUE(slot->destroyed);

    // The loop ends while it is being read.
    HeldTasks ended;
    transport = fixture.make_transport(ended.to_elsewhere(), ended.to_back());
    slot = std::make_shared<ResponseSlot>();
    transport->handle_scheme_request("main", fixture.request("plugin:test|echo", large), std::make_unique<RecordingResponder>(slot));
    ended.loop_ended = true;
    HeldTasks::run_all(ended.elsewhere);
    EXPECT_FALSE(slot->response.has_value());
    EXPECT_TRUE(slot->destroyed);
}

TEST(LargeCall, ALargeMessageWithoutTheKeyIsDroppedUnreadAndWaitingMessagesAreBounded)
{
    TransportFixture fixture;
    HeldTasks tasks;
    auto transport = fixture.make_transport(tasks.to_elsewhere(), tasks.to_back());
    std::string const large = json_string_of(MAX_CALL_SIZE - 1024);

    // A message with a wrong key, whose text does not hold the key, is dropped unread.
    testing::internal::CaptureStderr();
    auto const keyless = TransportFixture::message("plugin:test|echo", large, true, "zyxwvutsrqponmlkjihg");
    transport->handle_web_message("main", keyless, FRONTEND_PAGE, SENDER);
    EXPECT_TRUE(tasks.elsewhere.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), keyless_message_line(keyless.size()) + "\n");

    // Messages that may hold the key wait to be read up to the limit; one beyond it gets
    // the console error, and is read once the others have been.
    auto const keyed = TransportFixture::message("plugin:test|echo", large);
    size_t const fit = Transport::MAX_WAITING_MESSAGE_BYTES / keyed.size();
    for (size_t n = 0; n < fit; ++n)
        transport->handle_web_message("main", keyed, FRONTEND_PAGE, SENDER);
    EXPECT_EQ(tasks.elsewhere.size(), fit);
    transport->handle_web_message("main", keyed, FRONTEND_PAGE, SENDER);
    EXPECT_EQ(tasks.elsewhere.size(), fit);
    EXPECT_EQ(fixture.host.scripts(), std::vector<std::string> { console_error_script(Transport::waiting_limit_error(keyed.size(), fit * keyed.size())) });

    HeldTasks::run_all(tasks.elsewhere);
    HeldTasks::run_all(tasks.back);
    EXPECT_EQ(fixture.host.scripts().size(), 1 + fit);
    transport->handle_web_message("main", keyed, FRONTEND_PAGE, SENDER);
    EXPECT_EQ(tasks.elsewhere.size(), 1u);
}
