#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/webview/chromium/DevToolsConnection.h"

using namespace kesto;
using namespace kesto::webview::chromium;

namespace {

// The browser's end of the pipe, played by the test.
class FakeBrowser {
public:
    FakeBrowser()
    {
        int sockets[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets);
        m_socket = sockets[0];
        m_connection_socket = sockets[1];
    }
    ~FakeBrowser()
    {
        if (m_socket >= 0)
            close(m_socket);
    }

    int take_connection_socket() { return std::exchange(m_connection_socket, -1); }

    // The next command the connection sent.
    Json read_command()
    {
        while (true) {
            if (auto end = m_buffer.find('\0'); end != std::string::npos) {
                auto command = Json::parse(m_buffer.substr(0, end));
                m_buffer.erase(0, end + 1);
                return command;
            }
            char bytes[4096];
            ssize_t const count = recv(m_socket, bytes, sizeof bytes, 0);
            if (count <= 0)
                return nullptr;
            m_buffer.append(bytes, static_cast<size_t>(count));
        }
    }

    void write(std::string_view bytes) { ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void hang_up()
    {
        close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket { -1 };
    int m_connection_socket { -1 };
    std::string m_buffer;
};

// Collects what arrives on the I/O thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> items;
    bool closed { false };

    void add(std::string item)
    {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
        changed.notify_all();
    }
    bool wait_for(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return items.size() >= count; });
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex);
        return items;
    }
};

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
        { .on_event = [&](Json event) { inbox.add("event " + event["method"].get<std::string>()); }, .on_closed = {} });

    connection.send("Target.createTarget", Json { { "url", "about:blank" } }, {}, [&](Result<Json> reply) { inbox.add("first " + describe(reply)); });
    connection.send("Runtime.evaluate", Json { { "expression", "1" } }, "S1", [&](Result<Json> reply) { inbox.add("second " + describe(reply)); });
    auto const first = browser.read_command();
    auto const second = browser.read_command();
    EXPECT_EQ(first["method"], "Target.createTarget");
    EXPECT_FALSE(first.contains("sessionId"));
    EXPECT_EQ(second["sessionId"], "S1");
    EXPECT_EQ(second["params"]["expression"], "1");

    // Out of order, split across writes, with events between.
    std::string const stream = R"({"method":"Page.one","params":{}})" + std::string(1, '\0')
        + R"({"id":)" + to_json_text(second["id"]) + R"(,"error":{"code":-32000,"message":"no such context"}})" + std::string(1, '\0')
        + R"({"method":"Page.two","params":{}})" + std::string(1, '\0')
        + R"({"id":)" + to_json_text(first["id"]) + R"(,"result":{"targetId":"T"}})" + std::string(1, '\0')
        + "not json" + std::string(1, '\0');
    for (size_t i = 0; i < stream.size(); i += 7)
        browser.write(std::string_view(stream).substr(i, 7));

    ASSERT_TRUE(inbox.wait_for(4));
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> {
                                    "event Page.one",
                                    "second error no such context",
                                    "event Page.two",
                                    R"(first ok {"targetId":"T"})",
                                }));
}

TEST(DevToolsConnection, IgnoredEventsAreDroppedInAnyFormAndOthersPassInOrder)
{
    FakeBrowser browser;
    Inbox inbox;
    DevToolsConnection connection(browser.take_connection_socket(),
        { .on_event = [&](Json event) { inbox.add(to_json_text(event)); }, .on_closed = {}, .ignored_events = { "Runtime.consoleAPICalled" } });

    std::string const messages[] = {
        R"({"method":"Runtime.consoleAPICalled","params":{"type":"warning"},"sessionId":"S"})",
        // Other members first, and space, reach the parsed check.
        R"({ "params": {}, "method": "Runtime.consoleAPICalled" })",
        // A method that only starts like an ignored one passes.
        R"({"method":"Runtime.consoleAPICalledLater","params":{}})",
        R"({"method":"Runtime.bindingCalled","params":{"payload":"Runtime.consoleAPICalled"}})",
    };
    for (auto const& message : messages)
        browser.write(message + std::string(1, '\0'));

    ASSERT_TRUE(inbox.wait_for(2));
    // Events arrive in order: a later one shows that nothing else is still on its way.
    browser.write(R"({"method":"Page.last","params":{}})" + std::string(1, '\0'));
    ASSERT_TRUE(inbox.wait_for(3));
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> {
                                    R"({"method":"Runtime.consoleAPICalledLater","params":{}})",
                                    R"({"method":"Runtime.bindingCalled","params":{"payload":"Runtime.consoleAPICalled"}})",
                                    R"({"method":"Page.last","params":{}})",
                                }));
}

TEST(DevToolsConnection, TheEndOfThePipeFailsEveryWaiterAndLaterCommand)
{
    FakeBrowser browser;
    Inbox inbox;
    DevToolsConnection connection(browser.take_connection_socket(),
        { .on_event = {}, .on_closed = [&] { inbox.add("closed"); } });

    connection.send("Browser.getVersion", Json::object(), {}, [&](Result<Json> reply) { inbox.add(describe(reply)); });
    ASSERT_FALSE(browser.read_command().is_null());
    browser.hang_up();
    ASSERT_TRUE(inbox.wait_for(2));
    EXPECT_EQ(inbox.snapshot(), (std::vector<std::string> { "error the browser process has ended", "closed" }));
    EXPECT_FALSE(connection.is_open());

    auto const late = connection.call("Browser.getVersion", Json::object());
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().message, "the browser process has ended");
}

TEST(DevToolsConnection, ABlockingCallGivesUpAfterItsTimeout)
{
    FakeBrowser browser;
    DevToolsConnection connection(browser.take_connection_socket(), {});
    auto const reply = connection.call("Browser.getVersion", Json::object(), {}, std::chrono::milliseconds(50));
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "the browser did not answer Browser.getVersion in time");
}
