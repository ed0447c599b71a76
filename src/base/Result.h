#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kesto {

// A failure carried as a value: the message is the system's own text, shown to the page
// or written to standard error as it stands.
struct Error {
    std::string message;

    friend bool operator==(Error const&, Error const&) = default;
};

template<typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> failure(std::string message)
{
    return std::unexpected<Error>(Error { std::move(message) });
}

}
