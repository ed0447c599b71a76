#include "ApplicationFixture.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// A frame's document whose custom-scheme fetch always fails (its policy allows no
// connections), so that the transport sends its calls on the message channel, as any
// document does once a fetch has failed. It reports the fallback through the transport's
// warning.
std::string frame_without_fetch(std::string const& script)
{
    return R"(<!doctype html><meta http-equiv="Content-Security-Policy" content="connect-src 'none'"><script>
        const warnings = [];
        console.warn = (...parts) => warnings.push(String(parts[0]));
        const fellBack = () => warnings.some((warning) => warning.startsWith('IPC custom protocol failed'));
        const settle = (promise) => promise.then((value) => 'resolved ' + value, (error) => 'rejected ' + error);
        )" + script + "</script>";
}

constexpr char const* REFUSED_JOIN = "rejected Command plugin:path|join not allowed by ACL";

}

TEST_F(SharedApplication, FramesGetTheAnswersToTheirOwnMessageChannelCalls)
{
    std::string const report = R"(
        settle(window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['frame', 'call'] }))
            .then((answer) => parent.postMessage({ name: location.origin, answer, fellBack: fellBack() }, '*'));)";
    server().serve("/frame-calls.html", frame_without_fetch(report));
    ASSERT_TRUE(open_page("/with-calling-frames.html", R"(<!doctype html><script>
        window.frameAnswers = {};
        window.addEventListener('message', (event) => { window.frameAnswers[event.data.name] = [event.data.answer, event.data.fellBack]; });
        </script><iframe src=")" + server().origin() + R"(frame-calls.html"></iframe><iframe src=")" + server().origin("localhost") + R"(frame-calls.html"></iframe>)"));

    // Each call settles in the frame that made it: the front end's own frame with its
    // value, the foreign one with its refusal.
    ASSERT_TRUE(app().wait_until("main", "Object.keys(window.frameAnswers).length === 2"));
    auto const origin_of = [](std::string const& server_origin) { return server_origin.substr(0, server_origin.size() - 1); };
    // In the order of the origins, not of the answers' arrival.
    EXPECT_EQ(app().evaluate("main", "Object.fromEntries(Object.entries(window.frameAnswers).sort())"), (Json {
                                                                 { origin_of(server().origin()), Json { "resolved frame\\call", true } },
                                                                 { origin_of(server().origin("localhost")), Json { REFUSED_JOIN, true } },
                                                             }));
    EXPECT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:path|join', { paths: ['still', 'here'] })"), Json("still\\here"));
}

TEST_F(SharedApplication, AForeignFrameCannotSettleTheFrontEndsPendingCall)
{
    // The foreign frame learns the ids of a call pending in the front end (here it is told
    // them; a real one would guess) and posts a call of its own under them. Its refusal is
    // answered in the frame, where those ids mean nothing.
    std::string const forge = R"(
        window.addEventListener('message', async (event) => {
            const internals = window.__KESTO_INTERNALS__;
            const first = await settle(internals.invoke('plugin:path|join', { paths: ['a'] }));
            internals.postMessage({ cmd: 'plugin:app|version', callback: event.data.callback, error: event.data.error, payload: {}, options: {} });
            const after = await settle(internals.invoke('plugin:path|join', { paths: ['b'] }));
            parent.postMessage({ first, after, fellBack: fellBack() }, '*');
        });
        parent.postMessage({ ready: true }, '*');)";
    server().serve("/forging-frame.html", frame_without_fetch(forge));
    ASSERT_TRUE(open_page("/pending-call.html", R"(<!doctype html><script>
        const internals = window.__KESTO_INTERNALS__;
        window.settled = 'pending';
        const ids = {};
        new Promise((resolve, reject) => {
            ids.callback = internals.transformCallback(resolve, true);
            ids.error = internals.transformCallback(reject, true);
        }).then((value) => { window.settled = 'resolved ' + value; }, (error) => { window.settled = 'rejected ' + error; });
        window.addEventListener('message', (event) => {
            if (event.data.ready)
                event.source.postMessage(ids, '*');
            else
                window.frameReport = event.data;
        });
        </script><iframe src=")" + server().origin("localhost") + R"(forging-frame.html"></iframe>)"));

    ASSERT_TRUE(app().wait_until("main", "window.frameReport !== undefined"));
    EXPECT_EQ(app().evaluate("main", "window.frameReport"), (Json { { "first", REFUSED_JOIN }, { "after", REFUSED_JOIN }, { "fellBack", true } }));
    EXPECT_EQ(app().evaluate("main", "window.settled"), Json("pending"));
}
