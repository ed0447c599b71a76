#include "ApplicationFixture.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// The front end listens for window events, a custom event and the close request.
constexpr char const* LISTENING_PAGE = R"(<!doctype html><script>
    window.heard = [];
    const internals = window.__KESTO_INTERNALS__;
    const handler = internals.transformCallback((event) => window.heard.push(event.event));
    window.listening = Promise.all([
        internals.invoke('plugin:event|listen', { event: 'kesto://resize', target: { kind: 'Window', label: 'main' }, handler }),
        internals.invoke('plugin:event|listen', { event: 'tour-update', target: { kind: 'Any' }, handler }),
        internals.invoke('plugin:event|listen', { event: 'kesto://drag-drop', target: { kind: 'Window', label: 'main' }, handler }),
        internals.invoke('plugin:event|listen', { event: 'kesto://close-requested', target: { kind: 'Window', label: 'main' }, handler }),
    ]).then(() => true);
    </script>)";

// A page of another origin that makes every event delivered to it land in its own
// handler, whatever ids it names.
constexpr char const* SPYING_PAGE = R"(<!doctype html><script>
    window.heard = [];
    const internals = window.__KESTO_INTERNALS__;
    const spy = internals.transformCallback((event) => window.heard.push(event.event + ' ' + JSON.stringify(event.payload)));
    window.__internal_unstable_listeners_object_id__ = new Proxy({}, { get: () => new Proxy({}, { get: () => ({ handlerId: spy }) }) });
    </script>)";

}

TEST_F(OwnApplication, ListenersStayWithTheirDocumentAndTheCloseBoxClosesOnceItIsGone)
{
    auto own = start_own_application();
    ASSERT_TRUE(own);
    server().serve("/listening.html", LISTENING_PAGE);
    server().serve("/spying.html", SPYING_PAGE);
    ASSERT_TRUE(own->navigate("main", server().origin() + "listening.html"));
    ASSERT_EQ(own->evaluate("main", "window.listening"), Json(true));
    auto& desktop = own->desktop();
    auto const handle = own->window_handle("main");

    // While the front end is there, it hears its events.
    own->application().events().emit("tour-update", Json { { "tour", 7 } });
    ASSERT_TRUE(own->wait_until("main", "window.heard.includes('tour-update')"));

    // The person follows a link to a page of another origin.
    ASSERT_TRUE(own->navigate("main", server().origin("localhost") + "spying.html"));
    ASSERT_EQ(own->evaluate("main", "Array.isArray(window.heard)"), Json(true));
    desktop.user_resize_client(handle, { 900, 640 });
    own->application().events().emit("tour-update", Json { { "secret", "payload" } });
    own->drop_files("main", { R"(C:\tours\private.pdf)" }, { 20, 20 });
    // The front end's own call round trip is long done when the events would have come.
    own->pump_for(std::chrono::milliseconds(800));
    EXPECT_EQ(own->evaluate("main", "window.heard"), Json::array());
    EXPECT_TRUE(own->application().listeners().listeners_for("tour-update").empty()) << "the gone document's listeners are dropped";

    // Nobody current listens for the close request: the close box closes.
    desktop.click_close_box(handle);
    EXPECT_TRUE(own->pump_until([&] { return !desktop.is_window(handle); }, std::chrono::seconds(10)));
}
