/*
 * Tests of VirtualDesktop's geometry and messaging: outer rectangles at each DPI, the order of
 * creation messages, cascading, monitors with negative origins and mixed DPI, edges clamped to 16
 * bits, maximize and restore, a window manager's own frame, visibility through ancestors, the
 * subclass chain, destruction, the posting queue and its quit, happenings from a driver, and
 * dialog defaults. RecordingDesktop registers one class whose procedure logs each message with its
 * window and then passes the message on, so the default handling still runs and tests can filter
 * the log by window and message type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "shell/desktop/VirtualDesktop.h"

using namespace kesto::desktop;

namespace {

// A desktop with one class whose procedure records every message it receives.
struct RecordingDesktop {
    // The procedure captures this, so a RecordingDesktop has to stay where it was built; the
    // result of register_class is discarded.
    explicit RecordingDesktop(VirtualDesktop::Options options = {})
        : desktop(std::move(options))
    {
        (void)desktop.register_class({ "recording", [this](WindowHandle window, Message const& message, NextProcedure const& next) {
                                          received.emplace_back(window, message);
                                          // Passing the message on keeps the default handling,
                                          // such as a close destroying the window.
                                          next(message);
                                      } });
    }

    WindowHandle create(CreateWindowParameters parameters)
    {
        // Overwrites any class name so every window uses the recording class; value() assumes the
        // creation succeeds.
        parameters.class_name = "recording";
        return desktop.create_window(parameters).value();
    }

    // Keeps only messages of type T sent to the given window, in arrival order, so back() is the
    // latest one.
    template<typename T>
    std::vector<T> messages_of(WindowHandle window) const
    {
        std::vector<T> found;
        for (auto const& [target, message] : received) {
            if (target == window && std::holds_alternative<T>(message))
                found.push_back(std::get<T>(message));
        }
        return found;
    }

    VirtualDesktop desktop;
    std::vector<std::pair<WindowHandle, Message>> received;
};

constexpr uint32_t SIZABLE = style::OVERLAPPED_WINDOW | style::VISIBLE;

}

TEST(VirtualDesktop, OuterRectanglesAddTheFrameAtTheWindowsDpi)
{
    RecordingDesktop recording;
    struct Case {
        uint32_t style;
        bool menu;
        uint32_t dpi;
        Rect expected;
    };
    // At 96 DPI the overlapped frame adds 8 on each side and below and 31 above, and a menu bar
    // adds 20 more above (−51); at 144 DPI the same frame scales by 1.5 to 12 and 47 (31 × 1.5 =
    // 46.5 becomes 47); caption with system menu adds 3 and 26; popup and child windows add
    // nothing. The 0 passed is the extended style.
    Case const cases[] = {
        { style::OVERLAPPED_WINDOW, false, 96, { -8, -31, 808, 608 } },
        { style::OVERLAPPED_WINDOW, true, 96, { -8, -51, 808, 608 } },
        { style::OVERLAPPED_WINDOW, false, 144, { -12, -47, 812, 612 } },
        { style::CAPTION | style::SYSTEM_MENU, false, 96, { -3, -26, 803, 603 } },
        { style::POPUP, false, 96, { 0, 0, 800, 600 } },
        { style::CHILD, false, 96, { 0, 0, 800, 600 } },
    };
    for (auto const& test_case : cases)
        EXPECT_EQ(recording.desktop.adjust_window_rect({ 0, 0, 800, 600 }, test_case.style, 0, test_case.menu, test_case.dpi), test_case.expected);
}

TEST(VirtualDesktop, CreationSendsCreateSizeMoveAndFocusInOrder)
{
    RecordingDesktop recording;
    // The outer 816×639 less the 96-DPI frame (8 + 8 across, 31 + 8 down) leaves an 800×600 client
    // at (100 + 8, 50 + 31) = (108, 81), so client point (10, 10) is (118, 91) on screen.
    auto window = recording.create({ .style = SIZABLE, .position = Point { 100, 50 }, .size = Size { 816, 639 } });
    ASSERT_GE(recording.received.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<CreateMessage>(recording.received[0].second));
    EXPECT_EQ(std::get<SizeMessage>(recording.received[1].second).client_size, (Size { 800, 600 }));
    EXPECT_EQ(std::get<MoveMessage>(recording.received[2].second).client_origin, (Point { 108, 81 }));
    EXPECT_TRUE(std::get<FocusMessage>(recording.received[3].second).gained);
    EXPECT_EQ(recording.desktop.client_to_screen(window, { 10, 10 }), (Point { 118, 91 }));
    EXPECT_EQ(recording.desktop.focused_window(), window);
}

TEST(VirtualDesktop, WindowsWithoutAPositionCascade)
{
    RecordingDesktop recording;
    auto first = recording.create({ .style = SIZABLE, .size = Size { 400, 300 } });
    auto second = recording.create({ .style = SIZABLE, .size = Size { 400, 300 } });
    // With no position given, each new window is placed down and right of the last by the same
    // step in x and in y.
    Rect const a = recording.desktop.window_rect(first);
    Rect const b = recording.desktop.window_rect(second);
    EXPECT_GT(b.left, a.left);
    EXPECT_EQ(b.left - a.left, b.top - a.top);
}

TEST(VirtualDesktop, MonitorsWithNegativeOriginsAndMixedDpi)
{
    VirtualDesktop::Options options;
    // The second monitor lies left of and above the origin; right and bottom edges are exclusive,
    // so (−1, 0) is on monitor 2 and (0, 0) on monitor 1. Monitors are numbered from 1, with 0 for
    // none under MonitorFallback::Null; Primary gives 1 and Nearest picks the closest.
    options.monitors = {
        { "\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, 96, true },
        { "\\\\.\\DISPLAY2", { -2880, -200, 0, 1420 }, { -2880, -200, 0, 1420 }, 144, false },
    };
    RecordingDesktop recording(options);
    auto& desktop = recording.desktop;
    EXPECT_EQ(desktop.monitor_from_point({ -1, 0 }, MonitorFallback::Null), 2u);
    EXPECT_EQ(desktop.monitor_from_point({ 0, 0 }, MonitorFallback::Null), 1u);
    EXPECT_EQ(desktop.monitor_from_point({ 5000, 5000 }, MonitorFallback::Null), 0u);
    EXPECT_EQ(desktop.monitor_from_point({ 5000, 5000 }, MonitorFallback::Primary), 1u);
    EXPECT_EQ(desktop.monitor_from_point({ -5000, 0 }, MonitorFallback::Nearest), 2u);

    // A window opened on the second monitor takes its DPI; moving it across sends the
    // new DPI with a suggested rectangle scaled to it.
    auto window = recording.create({ .style = SIZABLE, .position = Point { -2000, 100 }, .size = Size { 1224, 947 } });
    // At (−2000, 100) the window lies on monitor 2 and takes its 144 DPI.
    EXPECT_EQ(desktop.dpi_for_window(window), 144u);
    EXPECT_EQ(desktop.monitor_from_window(window, MonitorFallback::Null), 2u);
    desktop.set_window_rect(window, Rect::from({ 100, 100 }, { 1224, 947 }));
    auto const dpi_changes = recording.messages_of<DpiChangedMessage>(window);
    ASSERT_EQ(dpi_changes.size(), 1u);
    EXPECT_EQ(dpi_changes[0].dpi, 96u);
    // Moving to (100, 100) puts it on monitor 1: at 144 DPI the client was 1224 − 24 = 1200 by 947
    // − 47 − 12 = 888; at 96 DPI that is 800 × 592, plus 16 and 39 of frame, giving 816 × 631.
    EXPECT_EQ(dpi_changes[0].suggested_rect, (Rect { 100, 100, 100 + 816, 100 + 631 }));
}

TEST(VirtualDesktop, WindowEdgesStayWithinTheSixteenBitRange)
{
    // Found by the command fuzzer: a window moved to the end of the 32-bit range made its
    // client area overflow.
    RecordingDesktop recording;
    auto& desktop = recording.desktop;
    auto window = recording.create({ .style = SIZABLE, .position = Point { 2147483647, -2147483647 - 1 }, .size = Size { 2147483647, 1000 } });
    // Each edge is clamped to −32768..32767: the left 2147483647 becomes 32767, the top −32768,
    // and the bottom −32768 + 1000 = −31768.
    EXPECT_EQ(desktop.window_rect(window), (Rect { 32767, -32768, 32767, -31768 }));
    desktop.set_window_rect(window, Rect::from({ -2147483647 - 1, 2147483647 }, { 816, 639 }));
    // The left becomes −32768 and the right −32768 + 816 = −31952, while both top and bottom clamp
    // to 32767.
    EXPECT_EQ(desktop.window_rect(window), (Rect { -32768, 32767, -31952, 32767 }));
    // A zero-height outer rectangle leaves a client height of 0, not a negative one, while the
    // width stays 816 − 16 = 800.
    EXPECT_EQ(desktop.client_size(window), (Size { 800, 0 }));
    // The client origin is the clamped corner plus the frame, (−32768 + 8, 32767 + 31), and is not
    // itself clamped.
    EXPECT_EQ(desktop.client_to_screen(window, { 0, 0 }), (Point { -32760, 32798 }));
    desktop.show_window(window, ShowCommand::Maximize);
    desktop.show_window(window, ShowCommand::Restore);
    // Maximizing and restoring returns to the clamped rectangle.
    EXPECT_EQ(desktop.window_rect(window), (Rect { -32768, 32767, -31952, 32767 }));
}

TEST(VirtualDesktop, MaximizeFillsTheWorkAreaAndRestoreReturns)
{
    RecordingDesktop recording;
    auto& desktop = recording.desktop;
    auto window = recording.create({ .style = SIZABLE, .position = Point { 100, 100 }, .size = Size { 816, 639 } });
    desktop.show_window(window, ShowCommand::Maximize);
    EXPECT_TRUE(desktop.is_maximized(window));
    EXPECT_EQ(desktop.client_size(window), (Size { 1920, 1040 - 23 }));
    // The latest size message carries the kind of change, Maximized here and Minimized below.
    EXPECT_EQ(recording.messages_of<SizeMessage>(window).back().kind, SizeKind::Maximized);
    desktop.show_window(window, ShowCommand::Restore);
    EXPECT_FALSE(desktop.is_maximized(window));
    // Restore brings back the rectangle from before the maximize: (100, 100) plus 816 × 639.
    EXPECT_EQ(desktop.window_rect(window), (Rect { 100, 100, 916, 739 }));
    desktop.show_window(window, ShowCommand::Minimize);
    EXPECT_TRUE(desktop.is_minimized(window));
    EXPECT_EQ(recording.messages_of<SizeMessage>(window).back().kind, SizeKind::Minimized);
}

// A window manager's frame of its own: the client area stays where it is and the outer
// rectangle is the real frame's; the size limits keep holding the client area to the
// sizes they were made for with the system's frame.
TEST(VirtualDesktop, AFrameTheWindowManagerDrawsIsTheOuterRectangleAndLimitsKeepTheirClientSizes)
{
    RecordingDesktop recording;
    auto& desktop = recording.desktop;
    // 800×600 of client area, at least 400×300 of it.
    auto window = recording.create({ .style = SIZABLE, .position = Point { 100, 100 }, .size = Size { 816, 639 } });
    // The limits are outer sizes with the system frame; less 16 and 39 of frame they hold the
    // client to at least 400×300.
    desktop.set_size_limits(window, { Size { 416, 339 }, std::nullopt });
    Point const client_origin = desktop.client_to_screen(window, { 0, 0 });

    // The manager's frame is 1 on the left, 20 above, 1 on the right and 1 below; the change takes
    // effect only at pump_pending.
    desktop.change_window_frame(window, Rect { 1, 20, 1, 1 });
    desktop.pump_pending();
    EXPECT_EQ(desktop.client_to_screen(window, { 0, 0 }), client_origin);
    EXPECT_EQ(desktop.client_size(window), (Size { 800, 600 }));
    // The outer rectangle becomes the unchanged client grown by the manager's frame, not by the
    // system frame.
    EXPECT_EQ(desktop.window_rect(window), (Rect { client_origin.x - 1, client_origin.y - 20, client_origin.x + 801, client_origin.y + 601 }));

    desktop.user_resize_client(window, { 100, 100 });
    desktop.pump_pending();
    // The 100×100 request is raised to the 400×300 client minimum even though the frame is now the
    // manager's.
    EXPECT_EQ(desktop.client_size(window), (Size { 400, 300 }));

    // Without the manager's frame, the system's again.
    desktop.change_window_frame(window, std::nullopt);
    desktop.pump_pending();
    EXPECT_EQ(desktop.client_size(window), (Size { 400, 300 }));
    // With the system frame back, the 400-wide client is again 416 wide outside.
    EXPECT_EQ(desktop.window_rect(window).width(), 416);
}

TEST(VirtualDesktop, VisibilityFollowsTheAncestors)
{
    RecordingDesktop recording;
    auto& desktop = recording.desktop;
    auto parent = recording.create({ .style = style::OVERLAPPED_WINDOW, .size = Size { 400, 300 } });
    auto child = recording.create({ .style = style::CHILD | style::VISIBLE, .position = Point {}, .size = Size { 10, 10 }, .parent = parent });
    // The child has VISIBLE, but its parent was created without it, so the child counts as hidden
    // until the parent is shown.
    EXPECT_FALSE(desktop.is_visible(child));
    desktop.show_window(parent, ShowCommand::Show);
    EXPECT_TRUE(desktop.is_visible(child));
}

TEST(VirtualDesktop, SubclassesRunNewestFirstThenTheClassThenTheDefault)
{
    RecordingDesktop recording;
    auto& desktop = recording.desktop;
    auto window = recording.create({ .style = SIZABLE, .size = Size { 400, 300 } });
    std::vector<std::string> order;
    auto const recorder = [&](std::string name) {
        // Each recorder logs only close messages and passes every message on to the next
        // procedure.
        return [&order, name](WindowHandle, Message const& message, NextProcedure const& next) {
            if (std::holds_alternative<CloseMessage>(message))
                order.push_back(name);
            next(message);
        };
    };
    desktop.set_window_subclass(window, 1, recorder("first"));
    desktop.set_window_subclass(window, 2, recorder("second"));
    recording.received.clear();
    desktop.send_message(window, CloseMessage {});
    // Subclass 2, set last, runs before subclass 1.
    EXPECT_EQ(order, (std::vector<std::string> { "second", "first" }));
    // The class procedure still got the close after both subclasses had passed it on.
    ASSERT_FALSE(recording.received.empty());
    // The default handling of a close destroys the window.
    EXPECT_FALSE(desktop.is_window(window));
}

TEST(VirtualDesktop, DestroyTellsTheParentFirstAndFreesTheChildren)
{
    RecordingDesktop recording;
    auto& desktop = recording.desktop;
    auto parent = recording.create({ .style = SIZABLE, .size = Size { 400, 300 } });
    auto child = recording.create({ .style = style::CHILD | style::VISIBLE, .size = Size { 10, 10 }, .parent = parent });
    recording.received.clear();
    desktop.destroy_window(parent);
    // Exactly two messages are logged after the clear, the parent's first and then the child's;
    // the focus clears too, since the parent held it.
    ASSERT_EQ(recording.received.size(), 2u);
    EXPECT_EQ(recording.received[0].first, parent);
    EXPECT_EQ(recording.received[1].first, child);
    EXPECT_FALSE(desktop.is_window(child));
    EXPECT_EQ(desktop.focused_window(), NO_WINDOW);
}

TEST(VirtualDesktop, PostingFailsOnceQuitWasPostedAndQueuedWorkIsDropped)
{
    VirtualDesktop desktop;
    int runs = 0;
    EXPECT_TRUE(desktop.post_task([&] { ++runs; }));
    // The quit drops the task already queued, so it never runs, and later posts are refused.
    desktop.post_quit(3);
    EXPECT_FALSE(desktop.post_task([&] { ++runs; }));
    EXPECT_FALSE(desktop.pump_one());
    EXPECT_EQ(runs, 0);
    // The code passed to post_quit is kept as the exit code.
    EXPECT_EQ(desktop.exit_code(), 3);
}

TEST(VirtualDesktop, TasksPostedFromOtherThreadsRunOnTheLoopInOrder)
{
    VirtualDesktop desktop;
    std::vector<int> seen;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            desktop.post_task([&seen, i] { seen.push_back(i); });
        // The quit is posted as a task after the 100, so it runs only after all of them.
        desktop.post_task([&] { desktop.post_quit(0); });
    });
    while (desktop.pump_one()) { }
    poster.join();
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(VirtualDesktop, DriverHappeningsReachTheWindowOnTheLoop)
{
    RecordingDesktop recording;
    auto& desktop = recording.desktop;
    auto window = recording.create({ .style = SIZABLE, .position = Point { 0, 0 }, .size = Size { 816, 639 } });
    // Registered before the log is cleared, so only the happenings below are recorded.
    desktop.register_drop_target(window);
    recording.received.clear();
    desktop.user_resize_client(window, { 1000, 700 });
    desktop.user_move(window, { 50, 60 });
    desktop.user_focus_elsewhere();
    desktop.change_system_theme(Theme::Dark);
    desktop.drag_files(window, DragKind::Drop, { "/tmp/a.txt" }, { 158, 191 });
    EXPECT_TRUE(recording.received.empty()) << "nothing happens before the loop turns";
    desktop.pump_pending();
    EXPECT_EQ(recording.messages_of<SizeMessage>(window).back().client_size, (Size { 1000, 700 }));
    // After the move to (50, 60), the client origin is (50 + 8, 60 + 31).
    EXPECT_EQ(recording.messages_of<MoveMessage>(window).back().client_origin, (Point { 58, 91 }));
    EXPECT_FALSE(recording.messages_of<FocusMessage>(window).back().gained);
    EXPECT_EQ(recording.messages_of<ThemeChangedMessage>(window).back().theme, Theme::Dark);
    auto const drops = recording.messages_of<DragDropMessage>(window);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].paths, std::vector<std::string> { "/tmp/a.txt" });
    // The drop runs after the move and arrives in client coordinates: (158 − 58, 191 − 91) = (100,
    // 100).
    EXPECT_EQ(drops[0].position, (Point { 100, 100 }));
}

TEST(VirtualDesktop, ADialogWithNoAnswerTakesItsDefaultButton)
{
    VirtualDesktop desktop;
    TaskDialog dialog { .window_title = "t", .content = "c" };
    // With no answer queued, the dialog takes Ok.
    EXPECT_EQ(desktop.show_task_dialog(dialog), DialogResult::Ok);
    desktop.answer_next_dialog(DialogResult::Cancel);
    EXPECT_EQ(desktop.show_task_dialog(dialog), DialogResult::Ok) << "cancellation not allowed";
    dialog.allow_cancellation = true;
    desktop.answer_next_dialog(DialogResult::Cancel);
    // answer_next_dialog queues one answer for the next dialog; a Cancel stands only when the
    // dialog allows it.
    EXPECT_EQ(desktop.show_task_dialog(dialog), DialogResult::Cancel);
}
