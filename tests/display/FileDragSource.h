#pragma once

#include <X11/Xlib.h>
#include <string>
#include <vector>

namespace kesto::test {

// A file manager's side of a drag (XDND, version 5): it offers files as a URI list to a
// window at points of the screen, then drops them there or leaves.
class FileDragSource {
public:
    explicit FileDragSource(std::vector<std::string> files);
    ~FileDragSource();

    FileDragSource(FileDragSource const&) = delete;
    FileDragSource& operator=(FileDragSource const&) = delete;

    // Enters the target and moves over it at the screen points; whether the target said
    // at each of them that it takes the files.
    bool drag_over(Window target, std::vector<std::pair<int, int>> const& points);
    // Drops where the drag is, hands the files over when the target asks for them, and
    // whether the target said it took them.
    bool drop();
    // The drag leaves the target without a drop.
    void leave();

private:
    void send(char const* message, long second, long third = 0, long fourth = 0, long fifth = 0);
    // The next client message of that type to the source, answering requests for the
    // files meanwhile; false after some seconds without it.
    bool wait_for(char const* message, XClientMessageEvent& received);
    void hand_over(XSelectionRequestEvent const& request);

    Display* m_display { nullptr };
    Window m_source { 0 };
    Window m_target { 0 };
    std::string m_uri_list;
};

}
