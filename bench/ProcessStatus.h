#pragma once

#include <fstream>
#include <malloc.h>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kesto::bench {

// A size line ("VmRSS", "VmHWM", …) of a process's /proc status, in bytes; 0 when the
// process or the line is not there.
inline double status_bytes(std::string_view field, std::string const& process = "self")
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stod(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// Bytes the allocator has handed out and not had back, over every arena.
inline double heap_in_use()
{
    auto const info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

}
