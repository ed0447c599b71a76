#pragma once

#include <filesystem>

#include "base/Result.h"

namespace kesto::webview::chromium {

inline constexpr char const* PROFILE_LOCK_FILE = "kesto-instance.lock";

// One program's hold on a profile folder: an exclusive lock on a file in it, taken before
// the browser starts, so that a second copy of the program never starts a second browser
// on the same profile (which would hand its page to the first one's browser). The lock
// belongs to the open file: it goes when the holder closes it or its process ends, so a
// killed copy leaves nothing stale behind.
class ProfileLock {
public:
    // Fails at once, without waiting, when another process holds the folder.
    static Result<ProfileLock> acquire(std::filesystem::path const& folder);

    ProfileLock(ProfileLock&& other) noexcept;
    ProfileLock& operator=(ProfileLock&& other) noexcept;
    ProfileLock(ProfileLock const&) = delete;
    ProfileLock& operator=(ProfileLock const&) = delete;
    ~ProfileLock();

private:
    explicit ProfileLock(int descriptor)
        : m_descriptor(descriptor)
    {
    }

    int m_descriptor { -1 };
};

}
