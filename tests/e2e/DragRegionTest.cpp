/*
 * Checks which presses the drag script takes on a page of marked and unmarked elements. A helper
 * in the page dispatches a synthetic mousedown. It reports true only when the drag script
 * cancelled the press and the press never reached a document listener added after the script's
 * own. A table of element ids fixes which element decides. The button and click count are then
 * varied, the requests a press sends are read from the resource timings, and double presses are
 * checked to toggle maximizing through the desktop.
 */
#include "ApplicationFixture.h"

using namespace kesto;
using namespace kesto::test;

namespace {

// Per the table below, an unmarked child of an element with the bare attribute does not drag.
// Inside "deep", plain content drags, while buttons, links, editable, tabbable or tab-role
// elements do not unless marked themselves. The value "false" stops dragging for the element and
// its content.
constexpr char const* DRAG_PAGE = R"(<!doctype html><style>div, span, button, a { display: block; min-height: 4px; }</style>
<div id="bar" data-kesto-drag-region><span id="title">title</span><button id="bar-button">x</button></div>
<div id="deep" data-kesto-drag-region="deep">
  <span id="deep-text">text</span>
  <button id="deep-button">button</button>
  <button id="marked-button" data-kesto-drag-region>marked button</button>
  <div id="off" data-kesto-drag-region="false"><span id="inside-off">off</span></div>
  <a id="link" href="#">link</a>
  <div id="editable" contenteditable>editable</div>
  <div id="not-editable" contenteditable="false">not editable</div>
  <div id="tabbable" tabindex="0">tabbable</div>
  <div id="untabbable" tabindex="-1">untabbable</div>
  <div id="tab-role" role="tab">tab</div>
  <div id="other-value" data-kesto-drag-region="sometimes"><span id="inside-other-value">other</span></div>
</div>
<div id="marked-true" data-kesto-drag-region="true"><span id="inside-true">inside</span></div>
<div id="plain">plain</div>
<script>
  // A press the drag script takes is cancelled and goes no further.
  window.press = (id, button, detail) => {
    window.reachedDocument = false;
    const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, composed: true, button, detail });
    const notCancelled = document.getElementById(id).dispatchEvent(event);
    return !notCancelled && !window.reachedDocument;
  };
</script>)";

}

TEST_F(SharedApplication, DragRegionsDecideByTheFirstElementThatSaysSo)
{
    ASSERT_TRUE(open_page("/drag.html", DRAG_PAGE));
    // After the drag script's own listener, so it sees only presses that script let through.
    ASSERT_TRUE(app().execute("main", "document.addEventListener('mousedown', () => { window.reachedDocument = true; }); 0").has_value());
    auto& desktop = app().desktop();
    auto const handle = app().window_handle("main");
    // Kept so that the refused drag and the maximize-and-restore round trip can be checked to
    // leave the window exactly where it was.
    auto const rect_before = desktop.window_rect(handle);
    ASSERT_FALSE(desktop.is_maximized(handle));

    struct Case {
        char const* id;
        bool drags;
    };
    // Each entry gives what window.press must return for that id when pressed with button 0 and a
    // click count of 1.
    Case const cases[] = {
        { "bar", true },
        { "title", false },
        { "bar-button", false },
        { "deep", true },
        { "deep-text", true },
        { "deep-button", false },
        { "marked-button", true },
        { "inside-off", false },
        { "off", false },
        { "link", false },
        { "editable", false },
        { "not-editable", true },
        { "tabbable", false },
        { "untabbable", true },
        { "tab-role", false },
        { "inside-other-value", true },
        { "marked-true", true },
        { "inside-true", false },
        { "plain", false },
    };
    for (auto const& [id, drags] : cases)
        EXPECT_EQ(app().evaluate("main", std::string("window.press('") + id + "', 0, 1)"), Json(drags)) << id;
    // Only a first or second press of the primary button.
    EXPECT_EQ(app().evaluate("main", "[window.press('bar', 2, 1), window.press('bar', 1, 1), window.press('bar', 0, 3), window.press('bar', 0, 0)]"), (Json { false, false, false, false }));

    // A single press asks to start dragging, and nothing else, which the capability does
    // not grant: the window stays where it was.
    std::string const sent = "performance.getEntriesByType('resource').map((entry) => decodeURIComponent(new URL(entry.name).pathname)).filter((path) => path.startsWith('/plugin:window|'))";
    // The presses above sent theirs: start afresh.
    ASSERT_TRUE(app().execute("main", "performance.clearResourceTimings(); 0").has_value());
    // Confirms that nothing is left before the counted press, so the later array holds only that
    // press's requests.
    ASSERT_EQ(app().evaluate("main", sent), Json::array());
    EXPECT_EQ(app().evaluate("main", "window.press('bar', 0, 1)"), Json(true));
    // The request goes out after the press returns, so this waits for it to show in the timings.
    ASSERT_TRUE(app().wait_until("main", sent + ".length >= 1"));
    EXPECT_EQ(app().evaluate("main", sent), Json::array({ "/plugin:window|start_dragging" }));
    // The same command called directly is refused, which is why the window neither moves nor
    // maximizes.
    EXPECT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:window|start_dragging').catch((error) => String(error))"), Json("Command plugin:window|start_dragging not allowed by ACL"));
    // Lets any pending window work run before the rectangle is compared.
    app().pump();
    EXPECT_EQ(desktop.window_rect(handle), rect_before);
    EXPECT_FALSE(desktop.is_maximized(handle));

    // A double press on a drag region maximizes, the next one restores.
    EXPECT_EQ(app().evaluate("main", "window.press('deep-text', 0, 2)"), Json(true));
    // A click count of 2 asks for a maximize toggle, which is seen only once the desktop reports
    // it.
    EXPECT_TRUE(app().pump_until([&] { return desktop.is_maximized(handle); }, std::chrono::seconds(60)));
    EXPECT_EQ(app().evaluate("main", "window.press('bar', 0, 2)"), Json(true));
    EXPECT_TRUE(app().pump_until([&] { return !desktop.is_maximized(handle); }, std::chrono::seconds(60)));
    // Restoring must bring back the exact rectangle saved before any press.
    EXPECT_EQ(desktop.window_rect(handle), rect_before);
    // A double press elsewhere does nothing.
    EXPECT_EQ(app().evaluate("main", "window.press('deep-button', 0, 2)"), Json(false));
    // The page's view of the window, asked through the bridge, must agree with the desktop's.
    EXPECT_EQ(app().evaluate("main", "window.__KESTO_INTERNALS__.invoke('plugin:window|is_maximized')"), Json(false));
}
