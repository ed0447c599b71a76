#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

// The model's headers before Xlib's, whose macros (None) would break them.
#include "shell/desktop/VirtualDesktop.h"
#include "shell/presenter/Presenter.h"

#include "DisplayTools.h"

using namespace kesto;
using namespace kesto::desktop;
using namespace kesto::test;

namespace {

// The desktop's windows on the display, with no application and no browser: what the
// model says of a window is what the window manager reads from the real one.
class WindowsOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_presenter = presenter::Presenter::open();
        ASSERT_TRUE(m_presenter) << "no X display: these tests run under xvfb-run";
        m_presenter->present(m_desktop);
        ASSERT_TRUE(m_desktop.register_class({ "plain", [](WindowHandle, Message const& message, NextProcedure const& next) { next(message); } }).has_value());
    }

    void TearDown() override { m_presenter.reset(); }

    // A window with this client area at (100, 100), as the shell makes them.
    WindowHandle create(std::string const& title, uint32_t style, uint32_t extended_style, Size client)
    {
        CreateWindowParameters parameters;
        parameters.class_name = "plain";
        parameters.title = title;
        parameters.style = style;
        parameters.extended_style = extended_style;
        Rect const outer = m_desktop.adjust_window_rect(Rect::from({ 100, 100 }, client), style, extended_style, false, DEFAULT_DPI);
        parameters.position = outer.origin();
        parameters.size = Size { outer.width(), outer.height() };
        auto handle = m_desktop.create_window(parameters);
        EXPECT_TRUE(handle.has_value());
        return handle.value_or(NO_WINDOW);
    }

    // The outer size the model gives a window of this style for the client size.
    Size outer_size(uint32_t style, Size client) const
    {
        Rect const outer = m_desktop.adjust_window_rect(Rect::from({}, client), style, 0, false, DEFAULT_DPI);
        return { outer.width(), outer.height() };
    }

    // Turns the loop until the condition holds; false after 20 seconds.
    bool pump_until(std::function<bool()> const& condition)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            m_desktop.pump_pending();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The real window with this title, mapped or not, once it exists.
    std::optional<Window> real_window(std::string const& title)
    {
        std::optional<Window> found;
        pump_until([&] {
            auto const output = command_output("xdotool search --name '^" + title + "$' 2>/dev/null");
            if (!output.empty())
                found = std::stoul(output);
            return found.has_value();
        });
        return found;
    }

    bool viewable(Window window)
    {
        auto const geometry = window_geometry(window);
        return geometry && geometry->viewable;
    }

    VirtualDesktop m_desktop;
    std::unique_ptr<presenter::Presenter> m_presenter;
};

using Extent = std::pair<int, int>;

}

TEST_F(WindowsOnDisplay, TheModelsStylesAndLimitsAreWhatTheWindowManagerReads)
{
    constexpr uint32_t FRAMED = style::OVERLAPPED_WINDOW | style::VISIBLE;
    constexpr uint32_t FIXED = style::CAPTION | style::SYSTEM_MENU | style::VISIBLE;
    Size const client { 500, 400 };
    struct Case {
        char const* title;
        uint32_t style;
        uint32_t extended_style;
        SizeLimits limits;
        bool on_bottom;
        std::optional<Extent> minimum;
        std::optional<Extent> maximum;
        bool decorated;
        bool takes_focus;
        std::vector<std::string> states;
    };
    Case const cases[] = {
        { "plain", FRAMED, 0, {}, false, std::nullopt, std::nullopt, true, true, {} },
        // The limits are outer sizes in the model; the real window's are its content's.
        { "limits", FRAMED, 0, { outer_size(FRAMED, { 300, 200 }), outer_size(FRAMED, { 800, 600 }) }, false, Extent { 300, 200 }, Extent { 800, 600 }, true, true, {} },
        // A maximum height alone leaves the width open.
        { "maximum height", FRAMED, 0, { std::nullopt, Size { INT32_MAX, outer_size(FRAMED, { 0, 600 }).height } }, false, std::nullopt, Extent { 32767, 600 }, true, true, {} },
        { "not resizable", FIXED, 0, {}, false, Extent { 500, 400 }, Extent { 500, 400 }, true, true, {} },
        { "no frame", style::POPUP | style::THICK_FRAME | style::VISIBLE, 0, {}, false, std::nullopt, std::nullopt, false, true, {} },
        { "on top", FRAMED, extended_style::TOPMOST, {}, false, std::nullopt, std::nullopt, true, true, { "ABOVE" } },
        { "on bottom", FRAMED, 0, {}, true, std::nullopt, std::nullopt, true, true, { "BELOW" } },
        { "not focusable", FRAMED, extended_style::NO_ACTIVATE, {}, false, std::nullopt, std::nullopt, true, false, {} },
        { "no task bar", FRAMED, extended_style::TOOL_WINDOW, {}, false, std::nullopt, std::nullopt, true, true, { "SKIP_TASKBAR" } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.title);
        // As the shell does: the limits and the stacking right after the window exists.
        WindowHandle const handle = create(test.title, test.style, test.extended_style, client);
        m_desktop.set_size_limits(handle, test.limits);
        m_desktop.set_always_on_bottom(handle, test.on_bottom);
        auto const window = real_window(test.title);
        ASSERT_TRUE(window);
        ASSERT_TRUE(pump_until([&] { return viewable(*window); }));
        auto const hints = window_hints(*window);
        ASSERT_TRUE(hints);
        // GTK asks for a minimum of its own (one pixel) where the model has none.
        if (test.minimum)
            EXPECT_EQ(hints->minimum, test.minimum);
        EXPECT_EQ(hints->maximum, test.maximum);
        EXPECT_EQ(hints->decorated, test.decorated);
        EXPECT_EQ(hints->takes_focus, test.takes_focus);
        auto states = hints->states;
        std::ranges::sort(states);
        EXPECT_EQ(states, test.states);
        auto const geometry = window_geometry(*window);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(Extent(geometry->width, geometry->height), Extent(client.width, client.height));
        m_desktop.destroy_window(handle);
    }
}

TEST_F(WindowsOnDisplay, AFramelessWindowCoveringItsMonitorIsFullScreen)
{
    auto const monitor = m_desktop.monitor_info(m_desktop.monitor_from_point({ 0, 0 }, MonitorFallback::Primary));
    ASSERT_TRUE(monitor);
    CreateWindowParameters parameters;
    parameters.class_name = "plain";
    parameters.title = "full screen";
    parameters.style = style::POPUP | style::VISIBLE;
    parameters.position = monitor->rect.origin();
    parameters.size = Size { monitor->rect.width(), monitor->rect.height() };
    auto const handle = m_desktop.create_window(parameters);
    ASSERT_TRUE(handle);
    auto const window = real_window("full screen");
    ASSERT_TRUE(window);
    ASSERT_TRUE(pump_until([&] { return viewable(*window); }));
    auto const hints = window_hints(*window);
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->states, std::vector<std::string> { "FULLSCREEN" });
    EXPECT_FALSE(hints->decorated);
    // No window manager here: the rectangle is what makes it cover the screen.
    EXPECT_TRUE(pump_until([&] {
        auto const geometry = window_geometry(*window);
        return geometry && geometry->x == monitor->rect.left && geometry->y == monitor->rect.top && geometry->width == monitor->rect.width() && geometry->height == monitor->rect.height();
    }));
}

TEST_F(WindowsOnDisplay, LaterChangesOfLimitsShowAndTheModelHoldsThePersonToThem)
{
    constexpr uint32_t FRAMED = style::OVERLAPPED_WINDOW | style::VISIBLE;
    WindowHandle const handle = create("limited", FRAMED, 0, { 500, 400 });
    auto const window = real_window("limited");
    ASSERT_TRUE(window);
    ASSERT_TRUE(pump_until([&] { return viewable(*window); }));

    m_desktop.set_size_limits(handle, { outer_size(FRAMED, { 450, 350 }), std::nullopt });
    EXPECT_TRUE(pump_until([&] {
        auto const hints = window_hints(*window);
        return hints && hints->minimum == Extent(450, 350) && !hints->maximum;
    }));

    // Made smaller than that: a window manager refuses it, and without one the model keeps
    // its minimum and the real window follows the model.
    command_output("xdotool windowsize " + std::to_string(*window) + " 200 150");
    EXPECT_TRUE(pump_until([&] {
        auto const geometry = window_geometry(*window);
        return geometry && geometry->width == 450 && geometry->height == 350;
    }));
    EXPECT_TRUE(pump_until([&] { return m_desktop.client_size(handle) == Size { 450, 350 }; })) << m_desktop.client_size(handle).width << "x" << m_desktop.client_size(handle).height;
    // Again, now that the model is at its minimum already and does not change.
    command_output("xdotool windowsize " + std::to_string(*window) + " 200 150");
    EXPECT_TRUE(pump_until([&] {
        auto const geometry = window_geometry(*window);
        return geometry && geometry->width == 450 && geometry->height == 350;
    }));
}

TEST_F(WindowsOnDisplay, ShowingAndHidingFollowTheModel)
{
    WindowHandle const handle = create("shown later", style::OVERLAPPED_WINDOW, 0, { 400, 300 });
    auto const window = real_window("shown later");
    ASSERT_TRUE(window);
    m_desktop.pump_pending();
    EXPECT_FALSE(viewable(*window));

    m_desktop.show_window(handle, ShowCommand::Show);
    EXPECT_TRUE(pump_until([&] { return viewable(*window); }));
    m_desktop.show_window(handle, ShowCommand::Hide);
    EXPECT_TRUE(pump_until([&] { return !viewable(*window); }));
}

namespace {

// The real widget of this name inside the widget, if any.
GtkWidget* find_named(GtkWidget* widget, std::string const& name)
{
    if (gtk_widget_get_name(widget) == name)
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = find_named(GTK_WIDGET(child->data), name);
    g_list_free(children);
    return found;
}

std::vector<GtkWidget*> children_of(GtkWidget* shell)
{
    std::vector<GtkWidget*> widgets;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* child = children; child; child = child->next)
        widgets.push_back(GTK_WIDGET(child->data));
    g_list_free(children);
    return widgets;
}

// The text of a real menu item (its label, with the access key's mark).
std::string label_of(GtkWidget* item)
{
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(item));
    std::string text;
    GList* parts = box ? gtk_container_get_children(GTK_CONTAINER(box)) : nullptr;
    for (GList* part = parts; part && text.empty(); part = part->next) {
        if (GTK_IS_LABEL(part->data))
            text = gtk_label_get_label(GTK_LABEL(part->data));
    }
    g_list_free(parts);
    return text;
}

}

TEST_F(WindowsOnDisplay, TheRealMenuBarFollowsItsMenusItemByItem)
{
    WindowHandle const handle = create("with a bar", style::OVERLAPPED_WINDOW | style::VISIBLE, 0, { 400, 300 });
    MenuHandle const bar = m_desktop.create_menu();
    MenuHandle const file = m_desktop.create_popup_menu();
    ASSERT_TRUE(m_desktop.insert_menu_item(file, 0, { .command_id = 1, .text = "&Open" }));
    ASSERT_TRUE(m_desktop.insert_menu_item(bar, 0, { .text = "&File", .submenu = file }));
    for (uint32_t index = 1; index <= 500; ++index)
        ASSERT_TRUE(m_desktop.insert_menu_item(bar, index, { .command_id = 100 + index, .text = "item " + std::to_string(index) }));
    ASSERT_TRUE(m_desktop.set_menu(handle, bar));
    m_desktop.pump_pending();
    GtkWidget* real_bar = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window && !real_bar; window = window->next)
        real_bar = find_named(GTK_WIDGET(window->data), "kesto-menu-bar-" + std::to_string(handle));
    g_list_free(windows);
    ASSERT_NE(real_bar, nullptr);
    auto const before = children_of(real_bar);
    ASSERT_EQ(before.size(), 501u);
    GtkWidget* real_file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(before[0]));
    ASSERT_NE(real_file, nullptr);

    // Each change reaches the one real item it is about; the others stay the same widgets.
    ASSERT_TRUE(m_desktop.insert_menu_item(bar, 501, { .command_id = 999, .text = "appended" }));
    ASSERT_TRUE(m_desktop.insert_menu_item(file, 1, { .command_id = 2, .text = "&Save" }));
    ASSERT_TRUE(m_desktop.set_menu_item_info(bar, 0, { .text = "&Document", .submenu = file }));
    ASSERT_TRUE(m_desktop.remove_menu_item(bar, 1));
    m_desktop.draw_menu_bar(handle);
    m_desktop.pump_pending();

    auto const after = children_of(real_bar);
    ASSERT_EQ(after.size(), 501u);
    EXPECT_TRUE(std::equal(before.begin() + 2, before.end(), after.begin() + 1, after.end() - 1)) << "the untouched items are the same widgets";
    EXPECT_EQ(label_of(after[0]), "_Document");
    EXPECT_EQ(label_of(after.back()), "appended");
    EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(after[0])), real_file) << "a renamed submenu keeps its real menu";
    auto const file_items = children_of(real_file);
    ASSERT_EQ(file_items.size(), 2u);
    EXPECT_EQ(label_of(file_items[1]), "_Save");

    // A submenu that goes takes its real menu with it, and later changes of it reach nothing.
    ASSERT_TRUE(m_desktop.remove_menu_item(bar, 0));
    m_desktop.destroy_menu(file);
    m_desktop.draw_menu_bar(handle);
    m_desktop.pump_pending();
    EXPECT_EQ(children_of(real_bar).size(), 500u);
}
