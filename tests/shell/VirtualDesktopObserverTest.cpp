#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Image.h"
#include "shell/desktop/VirtualDesktop.h"

using namespace kesto::desktop;

namespace {

// Writes down each notification with what the desktop says at that moment, so that a
// test sees both the order and that the change was already made.
struct RecordingObserver final : DesktopObserver {
    explicit RecordingObserver(VirtualDesktop& observed)
        : desktop(observed)
    {
    }

    void window_created(WindowHandle window) override { heard.push_back("created " + std::to_string(desktop.is_window(window))); }
    void window_destroyed(WindowHandle window) override { heard.push_back("destroyed " + std::to_string(desktop.is_window(window))); }
    void window_rect_changed(WindowHandle window) override { heard.push_back("rect " + std::to_string(desktop.window_rect(window).width())); }
    void window_text_changed(WindowHandle window) override { heard.push_back("text " + std::to_string(desktop.window_text(window).size())); }
    void window_icon_changed(WindowHandle window) override { heard.push_back("icon " + std::to_string(desktop.window_icon(window)->width())); }
    void window_state_changed(WindowHandle window) override
    {
        heard.push_back(std::string("state") + (desktop.is_minimized(window) ? " minimized" : "") + (desktop.is_maximized(window) ? " maximized" : "")
            + (desktop.is_enabled(window) ? "" : " disabled") + (desktop.is_visible(window) ? "" : " hidden"));
    }
    void focus_changed(WindowHandle window) override { heard.push_back(window == NO_WINDOW ? "focus none" : "focus"); }

    VirtualDesktop& desktop;
    std::vector<std::string> heard;
};

struct CountingLoopHost final : LoopHost {
    void wait() override
    {
        ++waits;
        // What the host's own loop would do meanwhile: here, another thread posts.
        std::thread([this] { on_wait(); }).join();
    }
    void wake() override { ++wakes; }
    void dispatch_pending() override { ++dispatches; }

    std::function<void()> on_wait;
    std::atomic<int> waits { 0 };
    std::atomic<int> wakes { 0 };
    int dispatches { 0 };
};

}

TEST(VirtualDesktopObserver, HearsEachChangeOfAWindowAfterItIsMade)
{
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.register_class({ "plain", nullptr }));
    RecordingObserver observer(desktop);
    desktop.add_observer(observer);

    auto const window = desktop.create_window({ .class_name = "plain", .title = "T", .style = style::OVERLAPPED_WINDOW | style::VISIBLE, .position = Point { 10, 10 }, .size = Size { 300, 200 } }).value();
    EXPECT_EQ(observer.heard, (std::vector<std::string> { "created 1", "focus" }));
    observer.heard.clear();

    desktop.set_window_rect(window, Rect::from({ 10, 10 }, { 400, 200 }));
    desktop.set_window_rect(window, Rect::from({ 10, 10 }, { 400, 200 })); // no change: nothing heard
    desktop.set_window_text(window, "Täst");
    desktop.set_window_icon(window, std::make_shared<kesto::Image const>(kesto::Image::unchecked(std::vector<uint8_t>(4 * 2 * 2, 255), 2, 2)));
    desktop.show_window(window, ShowCommand::Minimize);
    desktop.show_window(window, ShowCommand::Restore);
    desktop.enable_window(window, false);
    desktop.show_window(window, ShowCommand::Hide);
    desktop.destroy_window(window);
    EXPECT_EQ(observer.heard, (std::vector<std::string> { "rect 400", "text 4", "icon 2", "focus none", "state minimized", "state", "state disabled", "state disabled hidden", "destroyed 1" }));

    desktop.remove_observer(observer);
    observer.heard.clear();
    (void)desktop.create_window({ .class_name = "plain", .title = "T" });
    EXPECT_TRUE(observer.heard.empty());
}

TEST(VirtualDesktopDriver, ActivationIsWeighedWhenItApplies)
{
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.register_class({ "plain", nullptr }));
    auto const first = desktop.create_window({ .class_name = "plain", .style = style::OVERLAPPED_WINDOW | style::VISIBLE }).value();
    auto const child = desktop.create_window({ .class_name = "plain", .style = style::CHILD | style::VISIBLE, .parent = first }).value();
    auto const second = desktop.create_window({ .class_name = "plain", .style = style::OVERLAPPED_WINDOW | style::VISIBLE }).value();
    desktop.set_focus(child);

    // Activating the window that holds the focus leaves it on its child.
    desktop.user_activate(first);
    desktop.pump_pending();
    EXPECT_EQ(desktop.focused_window(), child);
    // A focus loss and a gain queued back to back: the gain wins.
    desktop.user_deactivate(first);
    desktop.user_activate(first);
    desktop.pump_pending();
    EXPECT_EQ(desktop.focused_window(), first);
    // The focus went from the first window to the second: the first's late loss changes nothing.
    desktop.user_activate(second);
    desktop.user_deactivate(first);
    desktop.pump_pending();
    EXPECT_EQ(desktop.focused_window(), second);
    desktop.user_deactivate(second);
    desktop.pump_pending();
    EXPECT_EQ(desktop.focused_window(), NO_WINDOW);
}

TEST(VirtualDesktopObserver, TheLoopWaitsInTheHostsLoopAndPostingWakesIt)
{
    VirtualDesktop desktop;
    CountingLoopHost host;
    desktop.set_loop_host(&host);

    bool ran = false;
    host.on_wait = [&] { desktop.post_task([&] { ran = true; }); };
    EXPECT_TRUE(desktop.pump_one());
    EXPECT_TRUE(ran);
    EXPECT_EQ(host.waits, 1);
    EXPECT_EQ(host.wakes, 1);

    // Work already queued runs without waiting; a quit ends the wait.
    ASSERT_TRUE(desktop.post_task([] { }));
    EXPECT_TRUE(desktop.pump_one());
    EXPECT_EQ(host.waits, 1);
    host.on_wait = [&] { desktop.post_quit(0); };
    EXPECT_FALSE(desktop.pump_one());
    EXPECT_EQ(host.waits, 2);
    EXPECT_EQ(host.wakes, 3);
    // Turning the loop without waiting lets the host's loop handle what it has, too.
    EXPECT_FALSE(desktop.pump_pending());
    EXPECT_EQ(host.dispatches, 1);
}
