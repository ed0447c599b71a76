#pragma once

#include <string>
#include <string_view>

namespace kesto::bridge {

// Compares a received invoke key with the process's key in time that depends only on the
// lengths, so a page cannot find the key one character at a time by timing refusals.
bool invoke_keys_equal(std::string_view expected, std::string_view received);

// The one standard-error line written when a call carries the wrong key. It never holds
// the process's key, and of the received value only its length and a short escaped
// prefix: enough to tell an absent or stale key apart, nothing a log reader could use.
std::string wrong_invoke_key_line(std::string_view received);

}
