/*
 * Tests of how VirtualDesktop reports changes to observers, weighs queued activation from a
 * driver, waits inside a host's event loop, and hands dialogs, popup menus and pointer moves to a
 * modal host. RecordingObserver logs each notification together with what the desktop answers at
 * that moment, so an entry such as "rect 400" shows the change was applied before observers were
 * told. CountingLoopHost counts the loop's calls into the host and, while waiting, runs a callback
 * on a second thread so that posts come from outside the loop. ScriptedModalHost answers on the
 * main thread only after turning the desktop's modal loop until the test sets answer_now, and
 * PresentedDesktop wires both hosts into one desktop.
 */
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
    // Keeps a reference, not a copy: every callback queries the live desktop, which therefore has
    // to outlive this observer.
    explicit RecordingObserver(VirtualDesktop& observed)
        : desktop(observed)
    {
    }

    // std::to_string of the bool from is_window gives "1" or "0", so "created 1" shows the window
    // already exists when the notification arrives, and "destroyed 1" that it still exists when
    // its destruction is announced.
    void window_created(WindowHandle window) override { heard.push_back("created " + std::to_string(desktop.is_window(window))); }
    void window_destroyed(WindowHandle window) override { heard.push_back("destroyed " + std::to_string(desktop.is_window(window))); }
    // Logs only the new width: after a 400-wide rectangle is set, the entry is "rect 400".
    void window_rect_changed(WindowHandle window) override { heard.push_back("rect " + std::to_string(desktop.window_rect(window).width())); }
    void window_text_changed(WindowHandle window) override { heard.push_back("text " + std::to_string(desktop.window_text(window).size())); }
    // Reads the icon the desktop now holds; with the 2×2 image the test sets, the entry is "icon
    // 2".
    void window_icon_changed(WindowHandle window) override { heard.push_back("icon " + std::to_string(desktop.window_icon(window)->width())); }
    void window_state_changed(WindowHandle window) override
    {
        // Each word appears only when minimized or maximized is set, or when enabled or visible is
        // cleared, so a restored, enabled, visible window logs plain "state" and a disabled,
        // hidden one logs "state disabled hidden".
        heard.push_back(std::string("state") + (desktop.is_minimized(window) ? " minimized" : "") + (desktop.is_maximized(window) ? " maximized" : "")
            + (desktop.is_enabled(window) ? "" : " disabled") + (desktop.is_visible(window) ? "" : " hidden"));
    }
    void window_hints_changed(WindowHandle window) override
    {
        auto const limits = desktop.size_limits(window);
        // Adds the minimum width only when a minimum limit is present, and " bottom" only when the
        // window stays at the bottom, e.g. "hints minimum 200 bottom".
        heard.push_back(std::string("hints") + (limits.minimum ? " minimum " + std::to_string(limits.minimum->width) : "") + (desktop.is_always_on_bottom(window) ? " bottom" : ""));
    }
    // Logs only whether the focus went to some window or to none, not which one.
    void focus_changed(WindowHandle window) override { heard.push_back(window == NO_WINDOW ? "focus none" : "focus"); }

    VirtualDesktop& desktop;
    std::vector<std::string> heard;
};

// waits and wakes are atomic because a wake can come from the thread that wait starts; dispatches
// stays a plain int since the tests turn the loop from the main thread.
struct CountingLoopHost final : LoopHost {
    void wait() override
    {
        // Runs on_wait on a fresh thread and joins it, so anything it posts comes from outside the
        // loop thread and is queued before wait returns; on_wait has to be set first, since
        // calling an empty std::function throws.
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

// Some calls below are repeated with the same value, which checks that a call changing nothing
// sends no notification.
TEST(VirtualDesktopObserver, HearsEachChangeOfAWindowAfterItIsMade)
{
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.register_class({ "plain", nullptr }));
    RecordingObserver observer(desktop);
    desktop.add_observer(observer);

    auto const window = desktop.create_window({ .class_name = "plain", .title = "T", .style = style::OVERLAPPED_WINDOW | style::VISIBLE, .position = Point { 10, 10 }, .size = Size { 300, 200 } }).value();
    // A visible top-level window is reported as created and then takes the focus.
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
    desktop.set_size_limits(window, { Size { 200, 100 }, std::nullopt });
    desktop.set_size_limits(window, { Size { 200, 100 }, std::nullopt }); // no change
    desktop.set_always_on_bottom(window, true);
    desktop.set_always_on_bottom(window, true); // no change
    desktop.destroy_window(window);
    // Minimizing reports the lost focus first, then the state; restoring logs plain "state" with
    // no focus entry; hiding keeps the disabled word because enable_window(false) still holds; the
    // repeated rectangle, limits and bottom calls add nothing.
    EXPECT_EQ(observer.heard, (std::vector<std::string> { "rect 400", "text 4", "icon 2", "focus none", "state minimized", "state", "state disabled", "state disabled hidden", "hints minimum 200", "hints minimum 200 bottom", "destroyed 1" }));

    // Once removed, the observer hears nothing, not even a creation.
    desktop.remove_observer(observer);
    observer.heard.clear();
    (void)desktop.create_window({ .class_name = "plain", .title = "T" });
    EXPECT_TRUE(observer.heard.empty());
}

// user_activate and user_deactivate only queue; each is judged at pump_pending against the focus
// as it stands when it runs, not as it was when it was queued.
TEST(VirtualDesktopDriver, ActivationIsWeighedWhenItApplies)
{
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.register_class({ "plain", nullptr }));
    auto const first = desktop.create_window({ .class_name = "plain", .style = style::OVERLAPPED_WINDOW | style::VISIBLE }).value();
    auto const child = desktop.create_window({ .class_name = "plain", .style = style::CHILD | style::VISIBLE, .parent = first }).value();
    auto const second = desktop.create_window({ .class_name = "plain", .style = style::OVERLAPPED_WINDOW | style::VISIBLE }).value();
    // Putting the focus on the child first lets the next step check that activating its top-level
    // parent does not pull the focus up to the parent.
    desktop.set_focus(child);

    // Activating the window that holds the focus leaves it on its child.
    desktop.user_activate(first);
    desktop.pump_pending();
    EXPECT_EQ(desktop.focused_window(), child);
    // A focus loss and a gain queued back to back: the gain wins.
    desktop.user_deactivate(first);
    // The two run in queue order, so the gain, coming last, decides.
    desktop.user_activate(first);
    desktop.pump_pending();
    EXPECT_EQ(desktop.focused_window(), first);
    // The focus went from the first window to the second: the first's late loss changes nothing.
    desktop.user_activate(second);
    // By the time this loss runs, the second window holds the focus, so a loss for a window that
    // no longer has it is ignored.
    desktop.user_deactivate(first);
    desktop.pump_pending();
    EXPECT_EQ(desktop.focused_window(), second);
    // A loss for the window that does hold the focus clears it to NO_WINDOW.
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
    // The queue is empty, so pump_one calls wait; the task posted during the wait calls wake once
    // and then runs within the same pump_one.
    host.on_wait = [&] { desktop.post_task([&] { ran = true; }); };
    EXPECT_TRUE(desktop.pump_one());
    EXPECT_TRUE(ran);
    EXPECT_EQ(host.waits, 1);
    EXPECT_EQ(host.wakes, 1);

    // Work already queued runs without waiting; a quit ends the wait.
    ASSERT_TRUE(desktop.post_task([] { }));
    // The task is already queued, so pump_one runs it without waiting, and waits stays at 1.
    EXPECT_TRUE(desktop.pump_one());
    EXPECT_EQ(host.waits, 1);
    host.on_wait = [&] { desktop.post_quit(0); };
    // The quit posted during this wait ends the loop, so pump_one returns false.
    EXPECT_FALSE(desktop.pump_one());
    EXPECT_EQ(host.waits, 2);
    // wake is called once per post, whether or not the loop is waiting: the first task, the second
    // task and the quit make 3.
    EXPECT_EQ(host.wakes, 3);
    // Turning the loop without waiting lets the host's loop handle what it has, too.
    EXPECT_FALSE(desktop.pump_pending());
    EXPECT_EQ(host.dispatches, 1);
}

namespace {

// The person at a real screen: answers on the main thread, after turning the loop until
// the test lets the answer go.
struct ScriptedModalHost final : ModalHost {
    // The desktop is the one whose modal loop run_task_dialog turns.
    explicit ScriptedModalHost(VirtualDesktop& shown_on)
        : desktop(shown_on)
    {
    }

    // Records the calling thread and the title, then turns the desktop's modal loop until
    // answer_now is set; if run_modal_loop returns false because the loop ended, the answer is Ok,
    // otherwise dialog_answer, which starts as Cancel.
    DialogResult run_task_dialog(TaskDialog const& dialog) override
    {
        threads.push_back(std::this_thread::get_id());
        titles.push_back(dialog.window_title);
        if (!desktop.run_modal_loop([&] { return answer_now; }))
            return DialogResult::Ok;
        return dialog_answer;
    }
    // Returns the scripted command id as it is; the desktop decides whether it counts.
    uint32_t run_popup_menu(MenuHandle, Point, WindowHandle) override { return popup_answer; }
    // Records each window the desktop passes on, so a test can check which ones reach the host.
    void start_move_drag(WindowHandle window) override { moved.push_back(window); }

    VirtualDesktop& desktop;
    bool answer_now { false };
    DialogResult dialog_answer { DialogResult::Cancel };
    uint32_t popup_answer { 0 };
    std::vector<std::thread::id> threads;
    std::vector<std::string> titles;
    std::vector<WindowHandle> moved;
};

// A desktop shown on a screen where a person answers.
struct PresentedDesktop {
    // on_wait is made a no-op so that a wait with nothing to do simply returns; desktop is
    // declared before loop and person, so it already exists when person binds its reference.
    PresentedDesktop()
    {
        loop.on_wait = [] { };
        desktop.set_loop_host(&loop);
        desktop.set_modal_host(&person);
    }

    // Shows the dialog on another thread, which expects the answer; returns once the
    // dialog waits in the queue.
    std::thread show_elsewhere(TaskDialog dialog, DialogResult expected)
    {
        // The thread copies the dialog and the expected result and checks the answer it gets; the
        // caller has to join the returned thread.
        std::thread shower([this, dialog, expected] { EXPECT_EQ(desktop.show_task_dialog(dialog), expected); });
        // Spins until the other thread's dialog request sits in the desktop's queue, so the
        // caller's next pump finds it there.
        while (desktop.queued_count() == 0)
            std::this_thread::yield();
        return shower;
    }

    VirtualDesktop desktop;
    CountingLoopHost loop;
    ScriptedModalHost person { desktop };
};

}

TEST(VirtualDesktopModalHost, ADialogOfAnyThreadWaitsOnTheMainThreadForThePersonsAnswer)
{
    PresentedDesktop screen;
    auto& desktop = screen.desktop;

    // From another thread: shown on the main thread, which keeps dispatching meanwhile.
    auto shower = screen.show_elsewhere({ .window_title = "About", .allow_cancellation = true }, DialogResult::Cancel);
    bool other_work_ran = false;
    // The outer task posts the inner one, so the inner one runs on a later turn inside the
    // dialog's modal loop; only then is answer_now set, which shows the main thread kept
    // dispatching while the dialog was open.
    ASSERT_TRUE(desktop.post_task([&] {
        desktop.post_task([&] {
            other_work_ran = true;
            screen.person.answer_now = true;
        });
    }));
    // The dialog was queued before these tasks, so the first pump_one runs it and its modal loop
    // runs both tasks; the condition stops once the dialog has been shown and answered.
    while (screen.person.threads.empty() || !screen.person.answer_now)
        ASSERT_TRUE(desktop.pump_one());
    shower.join();
    EXPECT_TRUE(other_work_ran);
    ASSERT_EQ(screen.person.threads.size(), 1u);
    // The person was asked on the main thread, not on the thread that showed the dialog.
    EXPECT_EQ(screen.person.threads[0], std::this_thread::get_id());
    desktop.pump_pending();

    // From the main thread; a Cancel the dialog does not allow is its OK.
    EXPECT_EQ(desktop.show_task_dialog({ .window_title = "Error", .allow_cancellation = false }), DialogResult::Ok);
    desktop.pump_pending();
    // shown_dialogs keeps each dialog's final result in order: the Cancel from the other thread,
    // then the Cancel turned into Ok.
    ASSERT_EQ(desktop.shown_dialogs().size(), 2u);
    EXPECT_EQ(desktop.shown_dialogs()[0].result, DialogResult::Cancel);
    EXPECT_EQ(desktop.shown_dialogs()[1].result, DialogResult::Ok);
}

TEST(VirtualDesktopModalHost, TheLoopEndingAnswersEveryWaitingDialogWithItsDefault)
{
    // About allows cancellation, yet both cases expect Ok: the loop's end, not the person, picks
    // the default.
    TaskDialog const about { .window_title = "About", .allow_cancellation = true };
    // Open on the main thread when the quit comes.
    {
        PresentedDesktop screen;
        // The dialog's modal loop finds nothing to do and waits; the quit posted then makes
        // run_modal_loop return false, so the person answers Ok, and the loop below stops on the
        // same quit.
        screen.loop.on_wait = [&] { screen.desktop.post_quit(0); };
        auto shower = screen.show_elsewhere(about, DialogResult::Ok);
        while (screen.desktop.pump_one()) { }
        shower.join();
        EXPECT_EQ(screen.person.titles.size(), 1u);
        // Once the loop has ended, a dialog is not shown at all, from any thread.
        EXPECT_EQ(screen.desktop.show_task_dialog(about), DialogResult::Ok);
        std::thread([&] { EXPECT_EQ(screen.desktop.show_task_dialog(about), DialogResult::Ok); }).join();
        // Neither later call reached the person: the title count stays at 1.
        EXPECT_EQ(screen.person.titles.size(), 1u);
    }
    // Still queued when the quit comes: dropped with the queue, and its thread wakes.
    {
        PresentedDesktop screen;
        auto shower = screen.show_elsewhere(about, DialogResult::Ok);
        // Nothing has pumped yet, so the dialog is still queued; the quit drops it and its
        // show_task_dialog returns Ok.
        screen.desktop.post_quit(0);
        shower.join();
        EXPECT_TRUE(screen.person.titles.empty());
    }
}

TEST(VirtualDesktopModalHost, APopupChoiceCountsOnlyForAnEnabledItemOfTheMenu)
{
    PresentedDesktop screen;
    auto& desktop = screen.desktop;
    ASSERT_TRUE(desktop.register_class({ "plain", nullptr }));
    auto const window = desktop.create_window({ .class_name = "plain", .style = style::OVERLAPPED_WINDOW | style::VISIBLE }).value();
    auto const menu = desktop.create_popup_menu();
    ASSERT_TRUE(desktop.insert_menu_item(menu, 0, { .command_id = 7, .text = "Rename" }));
    ASSERT_TRUE(desktop.insert_menu_item(menu, 1, { .command_id = 8, .text = "Remove", .enabled = false }));

    // The person's answer counts only as the id of an enabled item: 7 is returned, while 8 is
    // disabled, 9 is no item and 0 chooses nothing, all giving 0; last_popup records the same
    // choice.
    for (auto const& [answer, chosen] : { std::pair { 7u, 7u }, { 8u, 0u }, { 9u, 0u }, { 0u, 0u } }) {
        screen.person.popup_answer = answer;
        EXPECT_EQ(desktop.track_popup_menu(menu, { 5, 5 }, window), chosen) << answer;
        EXPECT_EQ(desktop.last_popup()->chosen, chosen);
    }
}

// The pointer that moves a window is the real one: a headless desktop has none to hold.
TEST(VirtualDesktopModalHost, AMoveWithThePointerIsTheScreensForATopLevelWindow)
{
    PresentedDesktop screen;
    auto& desktop = screen.desktop;
    ASSERT_TRUE(desktop.register_class({ "plain", nullptr }));
    auto const window = desktop.create_window({ .class_name = "plain", .style = style::OVERLAPPED_WINDOW | style::VISIBLE, .position = Point { 10, 10 }, .size = Size { 300, 200 } }).value();
    auto const child = desktop.create_window({ .class_name = "plain", .style = style::CHILD | style::VISIBLE, .parent = window }).value();
    // Only the top-level window reaches the host; the child and 0x999, which is no window created
    // here, are not passed on.
    desktop.start_move_drag(window);
    desktop.start_move_drag(child);
    desktop.start_move_drag(0x999);
    EXPECT_EQ(screen.person.moved, std::vector<WindowHandle> { window });

    VirtualDesktop headless;
    ASSERT_TRUE(headless.register_class({ "plain", nullptr }));
    auto const alone = headless.create_window({ .class_name = "plain", .style = style::OVERLAPPED_WINDOW | style::VISIBLE, .position = Point { 10, 10 }, .size = Size { 300, 200 } }).value();
    // The headless desktop has no modal host, and the rectangle stays as created even after the
    // queue is pumped.
    headless.start_move_drag(alone);
    headless.pump_pending();
    EXPECT_EQ(headless.window_rect(alone), Rect::from({ 10, 10 }, { 300, 200 }));
}

TEST(VirtualDesktopObserver, HearsMenuBarAndDropTargetChanges)
{
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.register_class({ "plain", nullptr }));
    auto const window = desktop.create_window({ .class_name = "plain", .style = style::OVERLAPPED_WINDOW | style::VISIBLE }).value();
    struct MenuObserver final : DesktopObserver {
        // DesktopObserver's other callbacks are not pure virtual: this observer overrides only two
        // of them and is still instantiated.
        void menu_changed(WindowHandle window) override { heard.push_back("menu " + std::to_string(window)); }
        void drop_target_registered(WindowHandle window) override { heard.push_back("drop " + std::to_string(window)); }
        std::vector<std::string> heard;
    } observer;
    desktop.add_observer(observer);
    std::string const name = std::to_string(window);

    ASSERT_TRUE(desktop.set_menu(window, desktop.create_menu()));
    desktop.set_window_accelerator_table(window, desktop.create_accelerator_table({ { .key = 'W', .command_id = 1 } }));
    desktop.set_menu_bar_colors(window, MenuBarColors {});
    desktop.draw_menu_bar(window);
    desktop.register_drop_target(window);
    // Setting a menu, setting an accelerator table, setting menu bar colours and drawing the menu
    // bar each report one menu change; registering a drop target reports one drop target.
    EXPECT_EQ(observer.heard, (std::vector<std::string> { "menu " + name, "menu " + name, "menu " + name, "menu " + name, "drop " + name }));
    desktop.remove_observer(observer);
}
