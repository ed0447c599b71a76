/*
 * Reads and drives the X display for tests in two ways. Some helpers run xdotool, xwininfo, xprop,
 * xclip or ImageMagick through command_output and parse the text they print. Others open a
 * short-lived Xlib connection of their own, closed when the call returns, and read window
 * properties directly. The waiting helpers poll in 50 ms steps until a deadline. start_program and
 * exit_code_of fork and exec the program under test, then reap it.
 */
#include "DisplayTools.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kesto::test {

namespace {

// Lets unique_ptr close the connection on every return path, including the early returns after a
// failed property read.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

DisplayConnection open_display()
{
    return DisplayConnection(XOpenDisplay(nullptr));
}

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so the shell passes it as one literal word; a'b becomes 'a'\''b'.
std::string shell_quoted(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}

// Reads standard output in 4096-byte chunks until fread gives 0; standard error is not captured,
// so callers redirect it. The result is empty both when popen fails and when the command printed
// nothing, and the exit status from pclose is discarded.
std::string command_output(std::string const& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer {};
    size_t count = 0;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), count);
    pclose(pipe);
    return output;
}

std::optional<Window> wait_for_window_named(std::string const& title, int seconds)
{
    // The name is a regular expression for xdotool: anchored, dots escaped.
    std::string pattern = "^";
    for (char c : title) {
        if (std::string_view(".[]()*+?^$|\\").find(c) != std::string_view::npos)
            pattern += '\\';
        // A title "A (b)" becomes the pattern ^A \(b\)$.
        pattern += c;
    }
    pattern += '$';
    // A search gives up at an X error, which a window that goes while it is looked at
    // causes (the browser makes and drops windows as it starts): search again until the
    // time is up.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        // Whole seconds, rounded down; the floor of 1 keeps timeout from getting 0, which would
        // turn its limit off and let --sync wait forever.
        auto const left = std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now()).count();
        auto const output = command_output("timeout " + std::to_string(std::max<long long>(1, left)) + " xdotool search --sync --onlyvisible --name " + shell_quoted(pattern) + " 2>/dev/null");
        std::istringstream lines(output);
        unsigned long id = 0;
        // Only the first id that xdotool printed is used.
        if (lines >> id)
            return static_cast<Window>(id);
        // The loop is do-while, so even a deadline already past gets one search.
        usleep(50'000);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Fields whose line never appears keep 0 or false. Matching is case sensitive, so "Border width:"
// does not match the "Width:" key, and the absolute position is read, never the relative one.
std::optional<WindowGeometry> window_geometry(Window window)
{
    auto const output = command_output("xwininfo -id " + std::to_string(window) + " 2>/dev/null");
    if (output.empty())
        return std::nullopt;
    WindowGeometry geometry;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        auto const value = [&](char const* key) -> std::optional<int> {
            auto const at = line.find(key);
            if (at == std::string::npos)
                return std::nullopt;
            // stoi skips the spaces after the key and stops at the first non-digit; "  Width: 800"
            // gives 800.
            return std::stoi(line.substr(at + std::strlen(key)));
        };
        if (auto x = value("Absolute upper-left X:"))
            geometry.x = *x;
        else if (auto y = value("Absolute upper-left Y:"))
            geometry.y = *y;
        else if (auto width = value("Width:"))
            geometry.width = *width;
        else if (auto height = value("Height:"))
            geometry.height = *height;
        else if (line.find("Map State:") != std::string::npos)
            geometry.viewable = line.find("IsViewable") != std::string::npos;
    }
    return geometry;
}

std::string window_title(Window window)
{
    // _NET_WM_NAME(UTF8_STRING) = "title"
    auto const output = command_output("xprop -id " + std::to_string(window) + " _NET_WM_NAME 2>/dev/null");
    // Taking the first and the last quote keeps quotes inside the title; output with no quotes, as
    // when the property is missing, gives an empty title.
    auto const first = output.find('"');
    auto const last = output.rfind('"');
    if (first == std::string::npos || last <= first)
        return {};
    return output.substr(first + 1, last - first - 1);
}

std::optional<WindowHints> window_hints(Window window)
{
    auto display = open_display();
    if (!display)
        return std::nullopt;
    WindowHints hints;
    XSizeHints size_hints {};
    long supplied = 0;
    // No display or no WM_NORMAL_HINTS gives none; the limits are filled only when their flag bits
    // are set.
    if (!XGetWMNormalHints(display.get(), window, &size_hints, &supplied))
        return std::nullopt;
    if (size_hints.flags & PMinSize)
        hints.minimum = { size_hints.min_width, size_hints.min_height };
    if (size_hints.flags & PMaxSize)
        hints.maximum = { size_hints.max_width, size_hints.max_height };
    if (XWMHints* wm_hints = XGetWMHints(display.get(), window)) {
        // The window takes focus unless it sets InputHint with input false.
        hints.takes_focus = !(wm_hints->flags & InputHint) || wm_hints->input;
        XFree(wm_hints);
    }
    auto const items = [&](char const* name, Atom type) {
        std::vector<unsigned long> values;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // Reads at most 64 items of the property; a missing property leaves the vector empty.
        if (XGetWindowProperty(display.get(), window, XInternAtom(display.get(), name, False), 0, 64, False, type, &actual, &format, &count, &remaining, &data) == Success && data) {
            // 32-bit items arrive as longs.
            auto const* longs = reinterpret_cast<unsigned long const*>(data);
            values.assign(longs, longs + count);
            XFree(data);
        }
        return values;
    };
    // Flags, functions, decorations: a window without the decorations flag leaves them to
    // the window manager.
    auto const motif = items("_MOTIF_WM_HINTS", AnyPropertyType);
    constexpr unsigned long DECORATIONS_FLAG = 2;
    // A motif value of {2, 0, 0} makes decorated false; {1, ...} leaves the default true.
    if (motif.size() >= 3 && (motif[0] & DECORATIONS_FLAG))
        hints.decorated = motif[2] != 0;
    for (unsigned long const atom : items("_NET_WM_STATE", XA_ATOM)) {
        char* name = XGetAtomName(display.get(), static_cast<Atom>(atom));
        if (!name)
            continue;
        std::string_view const full(name);
        constexpr std::string_view PREFIX = "_NET_WM_STATE_";
        // _NET_WM_STATE_ABOVE becomes ABOVE; a name without the prefix is kept whole.
        std::string state(full.starts_with(PREFIX) ? full.substr(PREFIX.size()) : full);
        XFree(name);
        // What a window manager marks on its own (the focused window, one that wants
        // attention, kwin's second name for staying above) is nothing the window asked.
        if (state != "FOCUSED" && state != "DEMANDS_ATTENTION" && state != "STAYS_ON_TOP")
            hints.states.push_back(std::move(state));
    }
    return hints;
}

std::optional<Image> window_icon(Window window)
{
    auto display = open_display();
    if (!display)
        return std::nullopt;
    Atom const icon_atom = XInternAtom(display.get(), "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Asks for up to 1 << 20 items, so large icon sets come back in one read.
    if (XGetWindowProperty(display.get(), window, icon_atom, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) != Success || !data)
        return std::nullopt;
    // 32-bit items arrive as longs: width, height, then ARGB pixels.
    auto const* items = reinterpret_cast<unsigned long const*>(data);
    std::optional<Image> image;
    // Only the first icon, made of width, height and then width*height pixels, is used; a shorter
    // property gives none, and the data is freed either way.
    if (count >= 2 && count >= 2 + items[0] * items[1]) {
        uint32_t const width = static_cast<uint32_t>(items[0]);
        uint32_t const height = static_cast<uint32_t>(items[1]);
        std::vector<uint8_t> rgba;
        for (size_t index = 0; index < size_t(width) * height; ++index) {
            unsigned long const argb = items[2 + index];
            // Each ARGB long is split into R, G, B, A bytes; 0x80FF0000 becomes {255, 0, 0, 128}.
            rgba.insert(rgba.end(), { uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24) });
        }
        image = Image::unchecked(std::move(rgba), width, height);
    }
    XFree(data);
    return image;
}

void click_close_box(Window window)
{
    auto display = open_display();
    if (!display)
        return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // The event goes straight to the window with an empty event mask, so it reaches the client
    // that created the window, as a window manager's message would.
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    // Waits until the server has handled the event before the connection closes.
    XSync(display.get(), False);
}

std::string screen_pixel(int x, int y)
{
    std::string const point = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    // Grabs the whole root window as a PNG and pipes it into convert, whose fx expressions scale
    // each channel from 0..1 to 0..255, giving text such as "20,90,160". Failing tools give an
    // empty string.
    auto output = command_output("import -silent -window root png:- 2>/dev/null | convert png:- -format '%[fx:round(255*" + point + ".r)],%[fx:round(255*" + point + ".g)],%[fx:round(255*" + point + ".b)]' info:- 2>/dev/null");
    // Trailing newlines and spaces are trimmed so the caller can compare with ==.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

std::optional<Window> wait_for_menu_window(int seconds)
{
    auto display = open_display();
    if (!display)
        return std::nullopt;
    Atom const type_atom = XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE", False);
    std::array const menu_types { XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE_POPUP_MENU", False), XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False),
        XInternAtom(display.get(), "_NET_WM_WINDOW_TYPE_MENU", False) };
    auto const is_menu = [&](Window window) {
        XWindowAttributes attributes {};
        // A menu must be override-redirect, viewable and carry one of the three menu types.
        if (!XGetWindowAttributes(display.get(), window, &attributes) || !attributes.override_redirect || attributes.map_state != IsViewable)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display.get(), window, type_atom, 0, 16, False, XA_ATOM, &type, &format, &count, &remaining, &data) != Success || !data)
            return false;
        auto const* types = reinterpret_cast<Atom const*>(data);
        bool const menu = std::any_of(types, types + count, [&](Atom atom) { return std::ranges::find(menu_types, atom) != menu_types.end(); });
        XFree(data);
        return menu;
    };
    // Twenty tries a second at 50 ms each, so the default of 30 seconds gives 600 tries. Only
    // direct children of the root are checked.
    for (int tries = 0; tries < seconds * 20; ++tries) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count)) {
            for (unsigned index = 0; index < count && !found; ++index) {
                if (is_menu(children[index]))
                    found = children[index];
            }
            if (children)
                XFree(children);
        }
        if (found)
            return found;
        usleep(50'000);
    }
    return std::nullopt;
}

// The client window a top level shows: itself when it carries WM_STATE, as a client does,
// else the first one below it that does (a manager's frame may hold it some levels down).
static Window client_window(Display* display, Window window)
{
    Atom const wm_state = XInternAtom(display, "WM_STATE", False);
    // Breadth first: children are appended to pending, so shallower windows are checked before
    // deeper ones.
    std::vector<Window> pending { window };
    for (size_t next = 0; next < pending.size(); ++next) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // A length of 0 asks only for the type; a type of None means the window has no WM_STATE.
        if (XGetWindowProperty(display, pending[next], wm_state, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success) {
            if (data)
                XFree(data);
            if (type != None)
                return pending[next];
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned child_count = 0;
        if (XQueryTree(display, pending[next], &root, &parent, &children, &child_count) && children) {
            pending.insert(pending.end(), children, children + child_count);
            XFree(children);
        }
    }
    // With no client found below it, the top level stands for itself.
    return window;
}

std::vector<std::string> top_level_window_names()
{
    std::vector<std::string> names;
    auto display = open_display();
    if (!display)
        return names;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count))
        return names;
    for (unsigned index = 0; index < count; ++index) {
        XWindowAttributes attributes {};
        // Skips override-redirect windows, InputOnly windows, and windows of 1x1 or smaller.
        if (!XGetWindowAttributes(display.get(), children[index], &attributes) || attributes.map_state != IsViewable || attributes.override_redirect
            || attributes.c_class != InputOutput || attributes.width <= 1 || attributes.height <= 1)
            continue;
        // The name as it was set (the browser's is UTF-8), or a mark for a window without one.
        // Under a window manager the top level is the manager's frame: the name is the client's.
        XTextProperty name {};
        if (XGetWMName(display.get(), client_window(display.get(), children[index]), &name) && name.value) {
            // nitems keeps the exact bytes of the name, UTF-8 included.
            names.emplace_back(reinterpret_cast<char const*>(name.value), name.nitems);
            XFree(name.value);
        } else {
            names.emplace_back("(no name)");
        }
    }
    if (children)
        XFree(children);
    // Sorting makes the list independent of stacking order.
    std::ranges::sort(names);
    return names;
}

void click_at(int x, int y)
{
    // --sync waits until the pointer has arrived before clicking.
    command_output("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void press_keys(std::string const& keys)
{
    // Leaves 60 ms between keys.
    command_output("xdotool key --delay 60 " + keys);
}

std::string clipboard_text()
{
    // timeout 10 stops the read if no clipboard owner answers.
    return command_output("timeout 10 xclip -o -selection clipboard 2>/dev/null");
}

pid_t start_program(std::filesystem::path const& home, std::vector<std::pair<char const*, std::string>> const& variables)
{
    // The child sets HOME, removes KESTO_DESKTOP, applies the extra variables in order (a later
    // one overrides an earlier one of the same name) and execs. 127 means the exec failed; the
    // parent gets the pid, or -1 when fork fails.
    pid_t const program = fork();
    if (program == 0) {
        setenv("HOME", home.c_str(), 1);
        unsetenv("KESTO_DESKTOP");
        for (auto const& [name, value] : variables)
            setenv(name, value.c_str(), 1);
        execl(KESTO_PROGRAM, KESTO_PROGRAM, nullptr);
        _exit(127);
    }
    return program;
}

std::optional<int> exit_code_of(pid_t program)
{
    int status = -1;
    // Polls up to 600 times at 100 ms, about one minute.
    for (int tries = 0; tries < 600 && waitpid(program, &status, WNOHANG) == 0; ++tries)
        usleep(100'000);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // When the status shows no normal exit, SIGKILL is sent and waitpid blocks to reap the child
    // before none is returned.
    kill(program, SIGKILL);
    waitpid(program, &status, 0);
    return std::nullopt;
}

}
