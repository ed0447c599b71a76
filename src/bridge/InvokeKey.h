#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kesto::bridge {

// Compares a received invoke key with the process's key in time that depends only on the
// lengths, so a page cannot find the key one character at a time by timing refusals.
bool invoke_keys_equal(std::string_view expected, std::string_view received);

// The one standard-error line written when a call carries the wrong key. It never holds
// the process's key, and of the received value only its length and a short escaped
// prefix: enough to tell an absent or stale key apart, nothing a log reader could use.
std::string wrong_invoke_key_line(std::string_view received);
// The line for a message dropped unread because its text does not hold the key anywhere.
std::string keyless_message_line(size_t size);

// Keeps a flood of calls with the wrong key from flooding the standard error stream: the
// first few lines of a minute are written, the rest only counted, and the count is written
// when the next minute's first line is. Any thread.
class WrongKeyReports {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t LINES_PER_MINUTE = 10;

    // The lines to write for one more dropped call, given its own line: none, its own, or
    // the count of those not written before it and then its own.
    std::vector<std::string> lines_for(std::string line, Clock::time_point now = Clock::now());

private:
    std::mutex m_mutex;
    Clock::time_point m_minute_start {};
    bool m_started { false };
    size_t m_written { 0 };
    size_t m_unwritten { 0 };
};

}
