#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"
#include "base/Result.h"
#include "bridge/CommandSet.h"

namespace kesto::bridge {

// Reads a command's named arguments from its JSON body. Every failure is the shared
// argument error, "invalid args `key` for command `command`: reason", where the reason of
// a wrong-shape member ends with " at line L column C", locating the member's value in
// the body text.
class Arguments {
public:
    // The body must be JSON; raw bytes read as an empty object whose members are missing.
    // The body is read where it lies, not copied: it must outlive the reader, and stay
    // where it is (an invocation moved away leaves the reader seeing an empty body).
    Arguments(std::string command, CallBody const& body);
    Arguments(std::string command, CallBody&& body) = delete;

    template<typename T>
    Result<T> required(std::string_view key) const
    {
        Json const* value = find(key);
        if (!value)
            return std::unexpected(missing(key));
        return decode<T>(key, *value);
    }

    // Absent and null both give none.
    template<typename T>
    Result<std::optional<T>> optional(std::string_view key) const
    {
        Json const* value = find(key);
        if (!value || value->is_null())
            return std::optional<T> {};
        auto decoded = decode<T>(key, *value);
        if (!decoded)
            return std::unexpected(decoded.error());
        return std::optional<T>(std::move(*decoded));
    }

    Json const* find(std::string_view key) const;
    std::string const& command() const { return m_command; }

    // The shared argument error with a reason of the caller's.
    Error error(std::string_view key, std::string_view reason) const;
    Error missing(std::string_view key) const;
    // A wrong-shape error: the reader's description followed by the value's position.
    Error wrong_shape(std::string_view key, std::string_view description) const;

    // "invalid type: integer `5`, expected a string": the reader's wording.
    static std::string invalid_type(Json const& value, std::string_view expected);
    static std::string describe(Json const& value);

private:
    template<typename T>
    Result<T> decode(std::string_view key, Json const& value) const;

    std::string m_command;
    JsonBody const* m_body { nullptr };
};

// Decoders for the plain argument types; command sets add their own with the same shape.
Result<std::string> decode_string(Json const& value);
Result<bool> decode_bool(Json const& value);
Result<double> decode_f64(Json const& value);
Result<uint32_t> decode_u32(Json const& value);
Result<int32_t> decode_i32(Json const& value);
Result<uint64_t> decode_u64(Json const& value);

template<typename T>
Result<T> Arguments::decode(std::string_view key, Json const& value) const
{
    Result<T> decoded = [&]() -> Result<T> {
        if constexpr (std::is_same_v<T, std::string>)
            return decode_string(value);
        else if constexpr (std::is_same_v<T, bool>)
            return decode_bool(value);
        else if constexpr (std::is_same_v<T, double>)
            return decode_f64(value);
        else if constexpr (std::is_same_v<T, uint32_t>)
            return decode_u32(value);
        else if constexpr (std::is_same_v<T, int32_t>)
            return decode_i32(value);
        else if constexpr (std::is_same_v<T, uint64_t>)
            return decode_u64(value);
        else if constexpr (std::is_same_v<T, Json>)
            return value;
        else
            return T::from_json(value);
    }();
    if (!decoded)
        return std::unexpected(wrong_shape(key, decoded.error().message));
    return decoded;
}

}
