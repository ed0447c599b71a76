#pragma once

#include "base/Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto::web {

// A parsed host. The serialized form is kept as the host serializer writes it (an IPv6
// address in brackets), since every reader wants that form; the kind says how to read it.
class Host {
public:
    enum class Kind : uint8_t {
        Domain,
        IPv4,
        IPv6,
        Opaque,
        Empty,
    };

    static Host domain(std::string ascii_domain) { return Host(Kind::Domain, std::move(ascii_domain)); }
    static Host ipv4(uint32_t address);
    static Host ipv6(std::array<uint16_t, 8> const& pieces);
    static Host opaque(std::string encoded) { return Host(Kind::Opaque, std::move(encoded)); }
    static Host empty() { return Host(Kind::Empty, {}); }

    Kind kind() const { return m_kind; }
    bool is_domain() const { return m_kind == Kind::Domain; }
    bool is_empty() const { return m_kind == Kind::Empty; }
    std::string const& serialize() const { return m_serialized; }

    friend bool operator==(Host const&, Host const&) = default;

private:
    Host(Kind kind, std::string serialized)
        : m_kind(kind)
        , m_serialized(std::move(serialized))
    {
    }

    Kind m_kind;
    std::string m_serialized;
};

// Whether the URL that owns the host has a special scheme; hosts of other schemes are
// opaque and only percent-encoded.
enum class HostIsOpaque {
    No,
    Yes,
};

// The host parser: "[...]" is an IPv6 address, an opaque host is checked and
// percent-encoded, anything else is percent-decoded, turned into an ASCII domain, and read
// as an IPv4 address when its last label is a number. The input is UTF-8.
Result<Host> parse_host(std::string_view input, HostIsOpaque is_opaque);

// Both parsers take ASCII text; serializers write the canonical forms (no brackets).
Result<uint32_t> parse_ipv4(std::string_view input);
Result<std::array<uint16_t, 8>> parse_ipv6(std::string_view input);
std::string serialize_ipv4(uint32_t address);
std::string serialize_ipv6(std::array<uint16_t, 8> const& pieces);

// The "ends in a number" test that sends a domain to the IPv4 parser.
bool ends_in_a_number(std::string_view ascii_domain);

enum class BeStrict {
    No,
    Yes,
};

// The URL standard's domain to ASCII: UTS #46 ToASCII, non-transitional, with CheckBidi and
// CheckJoiners and without CheckHyphens; strictness turns on the STD3 rules and the DNS
// length limits. The input is UTF-8; the result is lower-case ASCII and never empty.
Result<std::string> domain_to_ascii(std::string_view domain, BeStrict be_strict);

}
