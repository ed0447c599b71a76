#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>

#include "ChromiumApplication.h"
#include "DisplayTools.h"
#include "LoopbackHttpServer.h"
#include "shell/presenter/Presenter.h"

namespace kesto::test {

inline constexpr char const* PROGRAM_TITLE = "Talvo Tour Management Platform";

// The application in-process on the display: the browser draws the page it serves into
// the real window, and the test turns the loop (GTK's with it) while it waits.
class DisplayApplication : public ::testing::Test {
protected:
    // The page at the front end's root.
    virtual char const* page() const = 0;
    // An expression that the loaded page makes true once it is ready for the test.
    virtual char const* ready() const { return "true"; }
    // Changes the compiled-in context (settings, grants) before the application is built.
    virtual void adjust(ApplicationContext&) const { }

    void SetUp() override;
    void TearDown() override;

    ChromiumApplication& app() { return *m_application; }
    Window window() const { return m_window; }
    desktop::WindowHandle handle() { return app().window_handle("main"); }

    // Turns the loop until the real window shows the condition.
    bool real_window_until(std::function<bool(WindowGeometry const&)> const& condition);

    // What a person does while a modal dialog or menu holds the test's thread inside the
    // loop: on a thread of its own, started before the loop turns into the modal window.
    std::future<bool> meanwhile(std::function<bool()> action) { return std::async(std::launch::async, std::move(action)); }
    // Turns the loop until what the person did is done; its outcome.
    bool pump_until_done(std::future<bool>& action);

private:
    LoopbackHttpServer m_server;
    std::unique_ptr<presenter::Presenter> m_presenter;
    std::unique_ptr<ChromiumApplication> m_application;
    Window m_window { 0 };
};

}
