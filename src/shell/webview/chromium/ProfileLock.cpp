/*
 * acquire opens or creates the lock file with mode 0600 and takes a non-blocking exclusive flock
 * on it; the returned object then owns the descriptor. A move hands the descriptor over and leaves
 * -1 behind. Destruction closes the descriptor, which gives the lock up.
 */
#include "shell/webview/chromium/ProfileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace kesto::webview::chromium {

Result<ProfileLock> ProfileLock::acquire(std::filesystem::path const& folder)
{
    auto const path = folder / PROFILE_LOCK_FILE;
    // Close-on-exec: a browser that inherited the descriptor would hold the lock after us.
    int const descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return failure("cannot lock the web data folder " + folder.string() + ": " + std::strerror(errno));
    // A call interrupted by a signal is tried again. Any other error closes the descriptor before
    // the failure is returned.
    while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        int const error = errno;
        if (error == EINTR)
            continue;
        close(descriptor);
        if (error == EWOULDBLOCK)
            return failure("the web data folder " + folder.string() + " is in use by another running copy of the program");
        return failure("cannot lock the web data folder " + folder.string() + ": " + std::strerror(error));
    }
    return ProfileLock(descriptor);
}

ProfileLock::ProfileLock(ProfileLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

ProfileLock::~ProfileLock()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

}
