/*
 * Builds the in-process application for each display test and takes it down again. SetUp serves
 * the fixture's page on a loopback server, opens the presenter, builds the application pointed at
 * that server with the fixture's context changes, presents its desktop, loads it, checks the ready
 * expression in "main" and then finds the real X window by its title. The helpers turn the
 * application's loop while they poll, so the loop keeps running during every wait.
 */
#include "DisplayApplication.h"

namespace kesto::test {

void DisplayApplication::SetUp()
{
    m_server.serve("/", page());
    m_presenter = presenter::Presenter::open();
    ASSERT_TRUE(m_presenter) << "no X display: these tests run under xvfb-run";
    ChromiumApplication::Options options;
    options.frontend_url = m_server.origin();
    options.on_display = true;
    options.adjust_context = [this](ApplicationContext& context) { adjust(context); };
    m_application = std::make_unique<ChromiumApplication>(options);
    m_presenter->present(m_application->desktop());
    ASSERT_TRUE(m_application->start_and_load());
    ASSERT_EQ(app().evaluate("main", ready()), Json(true));
    auto window = wait_for_window_named(PROGRAM_TITLE);
    ASSERT_TRUE(window);
    m_window = *window;
}

void DisplayApplication::TearDown()
{
    // The real windows go before the model they show.
    m_presenter.reset();
    m_application.reset();
}

bool DisplayApplication::real_window_until(std::function<bool(WindowGeometry const&)> const& condition)
{
    // Geometry is read again on each turn, so a window that xwininfo can't report counts as not
    // yet matching until the 30 seconds are up.
    return app().pump_until([&] {
        auto const geometry = window_geometry(m_window);
        return geometry && condition(*geometry);
    }, std::chrono::seconds(30));
}

bool DisplayApplication::pump_until_done(std::future<bool>& action)
{
    app().pump_until([&] { return action.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(60));
    // A person still busy after a minute is waited for: the thread must end first.
    return action.get();
}

}
