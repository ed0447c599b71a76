/*
 * Plays the source side of an XDND drag over its own X connection. The constructor builds a URI
 * list and claims XdndSelection with a hidden window. drag_over must run first because it sets the
 * target that drop and leave send to. While waiting for each reply, wait_for answers the target's
 * selection requests through hand_over, and that is how the target actually receives the file
 * list.
 */
#include "FileDragSource.h"

#include <X11/Xatom.h>
#include <chrono>
#include <poll.h>

namespace kesto::test {

namespace {

// This goes into the top byte of XdndEnter's second data word: 5 << 24.
constexpr long XDND_VERSION = 5;

Atom atom(Display* display, char const* name)
{
    // False creates the atom if the server does not know it yet.
    return XInternAtom(display, name, False);
}

}

FileDragSource::FileDragSource(std::vector<std::string> files)
    : m_display(XOpenDisplay(nullptr))
{
    for (auto const& file : files)
        m_uri_list += "file://" + file + "\r\n";
    if (!m_display)
        return;
    // This is a 1x1 window at -10,-10 that is never mapped. It serves only as the source identity
    // in messages and as the selection owner.
    m_source = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, 0);
    // Owning XdndSelection routes the target's requests for the dragged data to m_source.
    XSetSelectionOwner(m_display, atom(m_display, "XdndSelection"), m_source, CurrentTime);
    // XSync makes sure the server has recorded the ownership before any XdndEnter can make the
    // target ask for it.
    XSync(m_display, False);
}

FileDragSource::~FileDragSource()
{
    if (!m_display)
        return;
    XDestroyWindow(m_display, m_source);
    XCloseDisplay(m_display);
}

// XDND requires data.l[0] to carry the source window in every message. With an empty event mask, X
// delivers the event to the client that created m_target.
void FileDragSource::send(char const* message, long second, long third, long fourth, long fifth)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_target;
    event.xclient.message_type = atom(m_display, message);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(m_source);
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = fourth;
    event.xclient.data.l[4] = fifth;
    XSendEvent(m_display, m_target, False, NoEventMask, &event);
    XFlush(m_display);
}

// Only text/uri-list is served, as 8-bit data. Any other target gets property None, which tells
// the requestor the conversion was refused.
void FileDragSource::hand_over(XSelectionRequestEvent const& request)
{
    XEvent answer {};
    answer.xselection.type = SelectionNotify;
    answer.xselection.requestor = request.requestor;
    answer.xselection.selection = request.selection;
    answer.xselection.target = request.target;
    answer.xselection.time = request.time;
    answer.xselection.property = None;
    if (request.target == atom(m_display, "text/uri-list")) {
        XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
            reinterpret_cast<unsigned char const*>(m_uri_list.data()), static_cast<int>(m_uri_list.size()));
        answer.xselection.property = request.property;
    }
    XSendEvent(m_display, request.requestor, False, NoEventMask, &answer);
    XFlush(m_display);
}

// The deadline is 20 seconds. Polling the connection for 100 ms when nothing is queued avoids
// spinning, and any unrelated events are dropped.
bool FileDragSource::wait_for(char const* message, XClientMessageEvent& received)
{
    Atom const wanted = atom(m_display, message);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (XPending(m_display) == 0) {
            pollfd descriptor { ConnectionNumber(m_display), POLLIN, 0 };
            poll(&descriptor, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == SelectionRequest)
            hand_over(event.xselectionrequest);
        else if (event.type == ClientMessage && event.xclient.message_type == wanted) {
            received = event.xclient;
            return true;
        }
    }
    return false;
}

bool FileDragSource::drag_over(Window target, std::vector<std::pair<int, int>> const& points)
{
    if (!m_display)
        return false;
    m_target = target;
    // Bit 0 of data word 1 stays clear, so the offered types are the ones in words 2 to 4, and
    // only text/uri-list is given.
    send("XdndEnter", XDND_VERSION << 24, static_cast<long>(atom(m_display, "text/uri-list")));
    bool accepted = true;
    for (auto const& [x, y] : points) {
        // Root x goes in the high 16 bits and y in the low bits. For example, (130, 80) packs to
        // 130 * 65536 + 80 = 8519760.
        send("XdndPosition", 0, (long(x) << 16) | long(y), CurrentTime, static_cast<long>(atom(m_display, "XdndActionCopy")));
        XClientMessageEvent status {};
        // Bit 0 of XdndStatus word 1 means the target accepts. Once accepted is false it stays
        // false, but every remaining point is still sent.
        accepted = wait_for("XdndStatus", status) && (status.data.l[1] & 1) && accepted;
    }
    return accepted;
}

bool FileDragSource::drop()
{
    send("XdndDrop", 0, CurrentTime);
    XClientMessageEvent finished {};
    // In XDND version 5, bit 0 of XdndFinished word 1 says the target performed the drop.
    return wait_for("XdndFinished", finished) && (finished.data.l[1] & 1);
}

void FileDragSource::leave()
{
    // The protocol has no reply to XdndLeave, so nothing is awaited.
    send("XdndLeave", 0);
}

}
