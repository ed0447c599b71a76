#pragma once

#include "base/Json.h"

namespace kesto::webview::chromium {

class DevToolsConnection;

// Every page the browser opens is held before its first navigation: the shell's own pages
// (web views, application windows) are let go at once, and a pop-up a page opened (a link
// or a form with a new-window target, a window the engine script did not see) is closed
// before its address is asked for or a script runs in it. A page of the browser's own
// (settings, history, page source, developer tools) is closed as soon as it is seen.

// The browser-wide auto-attach that holds new pages.
Json const& hold_new_pages_parameters();

// For every event, on the I/O thread, so that a new page never waits for a main thread
// that is itself waiting for the browser. True when the event was a held page, which has
// been closed or let go, or a browser page, which has been closed.
bool settle_new_page(DevToolsConnection& connection, Json const& event);

}
