#pragma once

#include <X11/Xlib.h>
#include <cstdint>
#include <filesystem>
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

#include "base/Image.h"

namespace kesto::test {

// What the X server shows, as the standard X tools report it and as a window manager
// would act on it. Every call opens the display named by DISPLAY.

// Runs the shell command and returns what it printed (standard output).
std::string command_output(std::string const& command);

// The first top-level window whose name is exactly this title, waiting for it to appear.
std::optional<Window> wait_for_window_named(std::string const& title, int seconds = 60);

struct WindowGeometry {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
    bool viewable { false };
};
// Absolute position and size as xwininfo reports them.
std::optional<WindowGeometry> window_geometry(Window window);

// The window's _NET_WM_NAME (UTF-8), as xprop reads it.
std::string window_title(Window window);

// What the window tells a window manager, as one reads it when the window maps.
struct WindowHints {
    // WM_NORMAL_HINTS: the content's size limits.
    std::optional<std::pair<int, int>> minimum;
    std::optional<std::pair<int, int>> maximum;
    // WM_HINTS: whether the window wants the keyboard focus.
    bool takes_focus { true };
    // _MOTIF_WM_HINTS: whether the window manager draws a frame.
    bool decorated { true };
    // _NET_WM_STATE, the names without their prefix ("ABOVE", "FULLSCREEN").
    std::vector<std::string> states;
};
std::optional<WindowHints> window_hints(Window window);

// The first icon of the window's _NET_WM_ICON, back as RGBA pixels.
std::optional<Image> window_icon(Window window);

// The person clicks the window's close box: the window manager sends WM_DELETE_WINDOW.
void click_close_box(Window window);

// The colour of a pixel of the whole screen, as "r,g,b" (a screenshot with ImageMagick).
std::string screen_pixel(int x, int y);

// A pop-up menu on the screen (an override-redirect window of the menu types), waiting
// for it to appear.
std::optional<Window> wait_for_menu_window(int seconds = 30);

// The names of the top-level windows on the screen (viewable ones), sorted: what a person
// sees opened beside the program.
std::vector<std::string> top_level_window_names();

// The person clicks the left button at a point of the screen.
void click_at(int x, int y);

// The person presses keys, named as xdotool names them ("ctrl+shift+w", "Down").
void press_keys(std::string const& keys);

// What the X clipboard holds as text, as another program reads it.
std::string clipboard_text();

// The program as a person starts it (KESTO_PROGRAM), with a home of its own and other
// variables; -1 when it could not be started.
pid_t start_program(std::filesystem::path const& home, std::vector<std::pair<char const*, std::string>> const& variables = {});
// Its exit code, or none when it was still running after a minute (it is killed then).
std::optional<int> exit_code_of(pid_t program);

}
