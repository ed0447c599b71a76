#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kesto::webview {

// The display an engine that draws its own top-level windows shows them on. The shell's
// web view is then the engine's window hosted inside the host child window by its native
// id, as a Windows web view sits in its host window. Main thread.
class NativeWindowHost {
public:
    virtual ~NativeWindowHost() = default;

    // The engine's top-level window whose title holds this text, once it is there; none when it did
    // not appear within the time.
    virtual std::optional<uint64_t> find_top_level_titled(std::string const& title_part, std::chrono::milliseconds timeout) = 0;
    // Makes the native window the content of the desktop's host window: inside it, at its
    // origin, sized to it and following its size. It leaves again when the host goes.
    virtual void embed(uint64_t host_window, uint64_t native_window) = 0;
};

}
