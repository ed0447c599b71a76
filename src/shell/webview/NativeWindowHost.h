#pragma once

#include <cstdint>
#include <string>

namespace kesto::webview {

// The display an engine that draws its own top-level windows shows them on. The shell's
// web view is then the engine's window hosted inside the host child window, as a Windows
// web view sits in its host window. Main thread.
class NativeWindowHost {
public:
    virtual ~NativeWindowHost() = default;

    // The engine is about to make a top-level window whose WM_CLASS or title holds this
    // name: it is kept out of sight (never a window of its own on the screen) until a host
    // window shows it.
    virtual void expect_native_window(std::string const& name) = 0;

    // The host window shows the engine's top-level window whose WM_CLASS or title holds
    // this name, from whenever that window appears: inside the host, at its origin, sized
    // to it and following its size. It leaves again when the host goes.
    virtual void show_native_window(uint64_t host_window, std::string const& name) = 0;
};

}
