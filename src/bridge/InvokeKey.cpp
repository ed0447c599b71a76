/*
 * Compares invoke keys in time that depends only on their length, builds the standard-error lines
 * that report a dropped call, and limits how many of those lines a minute writes. The comparison
 * folds every byte difference into one value and tests it once, at the end. WrongKeyReports keeps
 * its minute window and counts under one mutex, and a caller writes whatever lines lines_for
 * returns for each dropped call.
 */
#include "bridge/InvokeKey.h"

#include <cstdio>

namespace kesto::bridge {

namespace {

// Keys are 20 characters; this many say what was sent without repeating a key-sized text.
constexpr size_t ECHOED_PREFIX_LENGTH = 4;

}

bool invoke_keys_equal(std::string_view expected, std::string_view received)
{
    // The length of the key is no secret: every key has the same length.
    if (expected.size() != received.size())
        return false;
    // XOR is zero only for equal bytes, so OR-ing every result in leaves a nonzero value after any
    // mismatch, and the loop never stops early.
    unsigned char difference = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(received[i]);
    // Keep the compiler from turning the loop into an early-exit comparison.
    volatile unsigned char const result = difference;
    return result == 0;
}

std::string wrong_invoke_key_line(std::string_view received)
{
    std::string prefix;
    for (char const c : received.substr(0, ECHOED_PREFIX_LENGTH)) {
        auto const byte = static_cast<unsigned char>(c);
        // Printable ASCII stays as it is, except backslash and backtick, which would blur the
        // escapes and the backticks around the prefix. Any other byte becomes four characters, so
        // a newline reads \x0A, and escaped holds those four plus the terminator.
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '`') {
            prefix.push_back(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            prefix.append(escaped);
        }
    }
    if (received.size() > ECHOED_PREFIX_LENGTH)
        prefix.append("...");
    return "__KESTO_INVOKE_KEY__ mismatch: the call was dropped (received " + std::to_string(received.size()) + " bytes: `" + prefix + "`)";
}

std::string keyless_message_line(size_t size)
{
    return "__KESTO_INVOKE_KEY__ mismatch: the call was dropped (a message of " + std::to_string(size) + " bytes that does not hold the key)";
}

std::vector<std::string> WrongKeyReports::lines_for(std::string line, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    // The first call, or one a minute or more after the window began, opens a new window and first
    // reports how many calls the old window left unwritten. With twelve calls in one minute, ten
    // lines are written and two are counted; the next window's first call returns the count line
    // and then its own.
    if (!m_started || now - m_minute_start >= std::chrono::minutes(1)) {
        if (m_unwritten > 0)
            lines.push_back(std::to_string(m_unwritten) + " more calls with a wrong __KESTO_INVOKE_KEY__ were dropped without a line");
        m_started = true;
        m_minute_start = now;
        m_written = 0;
        m_unwritten = 0;
    }
    if (m_written == LINES_PER_MINUTE) {
        ++m_unwritten;
        return lines;
    }
    ++m_written;
    lines.push_back(std::move(line));
    return lines;
}

}
