/*
 * Tests that dragging a file onto the program's real window reaches a page listening for the four
 * drag events, and that the page stays loaded. The page registers the listeners, and the fixture's
 * ready expression is the promise that settles after they are registered. Each test writes a file,
 * drives the drag with a FileDragSource inside meanwhile, and then reads window.heard back.
 */
#include "DisplayApplication.h"
#include "FileDragSource.h"
#include "TemporaryFolder.h"

#include <fstream>

using namespace kesto;
using namespace kesto::test;

namespace {

// Writes down the drag events that a listener on the window hears.
constexpr char const* DROP_PAGE = R"(<!doctype html><title>drops</title>
<style>html, body { margin: 0; height: 100%; background: rgb(58, 125, 68); }</style>
<script>
window.heard = [];
window.listening = (async () => {
  const internals = window.__KESTO_INTERNALS__;
  const handler = internals.transformCallback((event) => window.heard.push({ event: event.event, payload: event.payload }));
  for (const event of ['kesto://drag-enter', 'kesto://drag-over', 'kesto://drag-drop', 'kesto://drag-leave'])
    await internals.invoke('plugin:event|listen', { event, target: { kind: 'WebviewWindow', label: 'main' }, handler });
  return true;
})();
</script>)";

class DropsOnDisplay : public DisplayApplication {
protected:
    // The page records each drag event's name and payload in window.heard, which the tests compare
    // against.
    char const* page() const override { return DROP_PAGE; }
    char const* ready() const override { return "window.listening"; }
};

}

TEST_F(DropsOnDisplay, AFileDroppedOnTheWindowReachesTheListeningPageAndTheDocumentStays)
{
    TemporaryFolder folder("kesto-drop-");
    auto const file = folder.path() / "tour plan.pdf";
    std::ofstream(file) << "plan";
    // The payload carries paths as the host profile converts them, not the POSIX path written
    // above, so the expected JSON is built from this converted value.
    auto const shown_path = app().desktop().host_profile().to_windows_path(file.string());
    ASSERT_TRUE(shown_path);
    ASSERT_TRUE(app().execute("main", "window.stays = 'yes'; true"));
    auto const real = window_geometry(window());
    ASSERT_TRUE(real);

    // Enter at one point, move to another, drop there.
    auto person = meanwhile([&] {
        FileDragSource source({ file.string() });
        // The points are screen coordinates and the page sees them relative to the window. For
        // example, real->x + 100, real->y + 50 arrives as x 100, y 50 on drag-enter with the
        // paths. The second point arrives only as drag-over at 120, 70, and the drop reuses it.
        // The && sends no drop once any point was refused.
        return source.drag_over(window(), { { real->x + 100, real->y + 50 }, { real->x + 120, real->y + 70 } }) && source.drop();
    });
    ASSERT_TRUE(pump_until_done(person));
    // The whole list is compared only after the drop event is in, so an early read cannot miss the
    // last entry.
    ASSERT_TRUE(app().wait_until("main", "window.heard.some((entry) => entry.event === 'kesto://drag-drop')"));
    Json const path = *shown_path;
    EXPECT_EQ(app().evaluate("main", "window.heard"), (Json {
        { { "event", "kesto://drag-enter" }, { "payload", { { "paths", { path } }, { "position", { { "x", 100.0 }, { "y", 50.0 } } } } } },
        { { "event", "kesto://drag-over" }, { "payload", { { "position", { { "x", 120.0 }, { "y", 70.0 } } } } } },
        { { "event", "kesto://drag-drop" }, { "payload", { { "paths", { path } }, { "position", { { "x", 120.0 }, { "y", 70.0 } } } } } },
    }));
    // The page did not go to the file.
    app().pump_for(std::chrono::milliseconds(500));
    // window.stays was set before the drag, and it survives only if the document was not replaced
    // by the dropped file.
    EXPECT_EQ(app().evaluate("main", "window.stays"), Json("yes"));

    // A drag that leaves again is heard leaving, and drops nothing.
    ASSERT_TRUE(app().execute("main", "window.heard = []; true"));
    person = meanwhile([&] {
        FileDragSource source({ file.string() });
        // A single point makes accepted reflect one XdndStatus. leave follows with no drop, so the
        // page should hear exactly drag-enter and then drag-leave.
        bool const accepted = source.drag_over(window(), { { real->x + 30, real->y + 30 } });
        source.leave();
        return accepted;
    });
    ASSERT_TRUE(pump_until_done(person));
    ASSERT_TRUE(app().wait_until("main", "window.heard.length === 2"));
    EXPECT_EQ(app().evaluate("main", "window.heard.map((entry) => entry.event)"), (Json { "kesto://drag-enter", "kesto://drag-leave" }));
}

namespace {

// A web view that leaves drops to the engine takes none from the display either.
class DropsOffOnDisplay : public DropsOnDisplay {
protected:
    // This affects only the first window in the settings, which is the "main" window the drag
    // targets.
    void adjust(ApplicationContext& context) const override { context.settings.app.windows.front().drag_drop_enabled = false; }
};

}

TEST_F(DropsOffOnDisplay, AFileDroppedOnTheWindowGoesNowhere)
{
    TemporaryFolder folder("kesto-drop-");
    auto const file = folder.path() / "tour plan.pdf";
    std::ofstream(file) << "plan";
    ASSERT_TRUE(app().execute("main", "window.stays = 'yes'; true"));
    auto const real = window_geometry(window());
    ASSERT_TRUE(real);

    auto person = meanwhile([&] {
        FileDragSource source({ file.string() });
        bool const accepted = source.drag_over(window(), { { real->x + 100, real->y + 50 } });
        // Both must fail. The target refuses at the point, and drop reports no success, either
        // through XdndFinished or after wait_for's deadline passes.
        return !accepted && !source.drop();
    });
    EXPECT_TRUE(pump_until_done(person));
    // Heard nothing, and still the same document.
    EXPECT_EQ(app().evaluate("main", "[window.stays, window.heard.length]"), (Json { "yes", 0 }));
}
