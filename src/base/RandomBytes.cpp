/*
 * Fills buffers from getrandom, looping until every byte is written, and builds a 32-bit value
 * from four such bytes.
 */
#include "base/RandomBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace kesto {

void fill_random_bytes(std::span<uint8_t> buffer)
{
    size_t filled = 0;
    while (filled < buffer.size()) {
        // getrandom may return fewer bytes than asked, so the loop resumes at the unfilled tail;
        // an interrupted call is simply retried.
        ssize_t const count = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            std::perror("getrandom");
            std::abort();
        }
        filled += static_cast<size_t>(count);
    }
}

uint32_t random_u32()
{
    uint8_t bytes[4];
    fill_random_bytes(bytes);
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

}
