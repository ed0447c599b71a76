/*
 * Parses URL text into a Url by running a state machine over its Unicode code points.
 * basic_url_parse and parse_url decode UTF-8 and drop tabs and newlines, and parse_url also trims
 * leading and trailing C0 controls and spaces. Both hand the code points to a UrlParser, whose run
 * loop passes each code point, then one END_OF_INPUT, to the handler for the current state.
 * Handlers write components straight into the caller's Url and collect text in one shared buffer.
 * They move the pointer back to reread code points or forward to skip them. A state override
 * limits a run to one component of an existing Url, and many states then return early.
 */
#include "web/PercentEncoding.h"
#include "web/Url.h"

#include "base/Utf.h"

#include <algorithm>

namespace kesto::web {

namespace {

// Stands for the end of the input; no code point has this value.
constexpr char32_t END_OF_INPUT = 0x110000;

bool is_ascii_alpha(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char32_t c)
{
    return c >= '0' && c <= '9';
}

char32_t ascii_lower(char32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Covers every code point from U+0000 through U+0020, so parse_url trims both control characters
// and spaces from each end.
bool is_c0_control_or_space(char32_t c)
{
    return c <= 0x20;
}

// Unlike the trimmed characters, these are removed from anywhere in the input, including the
// middle of a component.
bool is_tab_or_newline(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

std::string to_utf8(std::u32string_view code_points)
{
    std::string out;
    // The reserve is a lower bound, because each code point takes at least one UTF-8 byte.
    out.reserve(code_points.size());
    for (char32_t c : code_points)
        append_utf8(out, c);
    return out;
}

// Accepts both "C:" and "C|". Only the ':' form counts as normalized, and path_state rewrites '|'
// to ':' when it stores the first segment.
bool is_windows_drive_letter(std::u32string_view text)
{
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text)
{
    // Works on stored path segments, which are UTF-8 bytes. The cast keeps a byte above 0x7F from
    // sign-extending, and such a byte is never a letter either way.
    return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// True for "C:", "C:/x" and "c|?q", false for "C:x", because the drive letter must end the text or
// be followed by a separator, '?' or '#'.
bool starts_with_windows_drive_letter(std::u32string_view text)
{
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2)))
        return false;
    if (text.size() == 2)
        return true;
    char32_t const third = text[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_ascii_case(std::u32string_view text, std::string_view lower_ascii)
{
    // std::ranges::equal is false when the lengths differ. Only the left side is lowered, so the
    // right side must already be lower-case ASCII.
    return std::ranges::equal(text, lower_ascii, [](char32_t a, char b) { return ascii_lower(a) == static_cast<char32_t>(b); });
}

bool is_single_dot_segment(std::u32string_view segment)
{
    return segment == U"." || equals_ignoring_ascii_case(segment, "%2e");
}

// Also accepts percent-encoded dots in either case, so ".%2E" and "%2e%2E" both count as "..".
bool is_double_dot_segment(std::u32string_view segment)
{
    return segment == U".." || equals_ignoring_ascii_case(segment, ".%2e") || equals_ignoring_ascii_case(segment, "%2e.")
        || equals_ignoring_ascii_case(segment, "%2e%2e");
}

}

// One run of the basic URL parser. Field names follow the standard's variables: the
// pointer indexes the input's code points, the buffer collects the current component.
class UrlParser {
public:
    // The Url is taken by reference and written in place, so it must outlive the parser. The base
    // may be null.
    UrlParser(std::u32string input, Url const* base, Url& url, std::optional<ParserState> state_override)
        : m_input(std::move(input))
        , m_base(base)
        , m_url(url)
        , m_state_override(state_override)
        , m_state(state_override.value_or(ParserState::SchemeStart))
    {
    }

    Result<void> run();

private:
    // Continue keeps the run loop going, Return ends the run successfully before the input is used
    // up, and Fail makes run report "invalid URL".
    enum class Step {
        Continue,
        Return,
        Fail,
    };

    Step step(char32_t c);
    Step scheme_start_state(char32_t c);
    Step scheme_state(char32_t c);
    Step no_scheme_state(char32_t c);
    Step relative_state(char32_t c);
    Step relative_slash_state(char32_t c);
    Step authority_state(char32_t c);
    Step host_state(char32_t c);
    Step port_state(char32_t c);
    Step file_state(char32_t c);
    Step file_slash_state(char32_t c);
    Step file_host_state(char32_t c);
    Step path_start_state(char32_t c);
    Step path_state(char32_t c);
    Step opaque_path_state(char32_t c);
    Step query_state(char32_t c);

    bool has_override() const { return m_state_override.has_value(); }
    bool url_is_special() const { return m_url.is_special(); }
    // The code points after the pointer, or empty when the pointer is on or past the last one. For
    // input "a//" with the pointer at 1 this gives "/".
    std::u32string_view remaining() const
    {
        auto const next = static_cast<size_t>(m_pointer + 1);
        return next < m_input.size() ? std::u32string_view(m_input).substr(next) : std::u32string_view();
    }
    // The code points from the pointer to the end of the input.
    std::u32string_view rest_from_pointer() const
    {
        auto const pointer = static_cast<size_t>(m_pointer);
        return pointer < m_input.size() ? std::u32string_view(m_input).substr(pointer) : std::u32string_view();
    }
    // A file URL whose only segment is a normalized drive letter such as "C:" keeps it, so ".."
    // cannot climb above the drive. An empty path stays empty.
    void shorten_path()
    {
        auto& path = m_url.m_path;
        if (m_url.m_scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
            return;
        if (!path.empty())
            path.pop_back();
    }
    // Callers reach this only after a base has been checked or required, so m_base is non-null
    // here.
    void copy_authority_from_base()
    {
        m_url.m_username = m_base->m_username;
        m_url.m_password = m_base->m_password;
        m_url.m_host = m_base->m_host;
        m_url.m_port = m_base->m_port;
    }
    void copy_path_from_base()
    {
        m_url.m_path = m_base->m_path;
        m_url.m_opaque_path = m_base->m_opaque_path;
        m_url.m_has_opaque_path = m_base->m_has_opaque_path;
    }
    void begin_query()
    {
        // Setting an empty string rather than leaving the query unset records that a query exists,
        // so "x?" keeps its '?'.
        m_url.m_query = std::string();
        m_state = ParserState::Query;
    }
    void begin_fragment()
    {
        m_url.m_fragment = std::string();
        m_state = ParserState::Fragment;
    }

    std::u32string m_input;
    Url const* m_base;
    // Changes are written before later checks can fail, so a failed run may leave the Url partly
    // changed.
    Url& m_url;
    std::optional<ParserState> m_state_override;
    ParserState m_state;
    // Signed so that "decrease pointer by 1" may step before the first code point.
    ptrdiff_t m_pointer { 0 };
    // Holds the code points of the component in progress: the scheme, authority text, host, port
    // digits, one path segment, the raw query, or the file host.
    std::u32string m_buffer;
    // Set by the first '@' in the authority. A later '@' adds "%40" ahead of the new text, so the
    // earlier sign is kept in the credentials.
    bool m_at_sign_seen { false };
    // While inside "[...]", ':' is part of an IPv6 literal rather than the port separator.
    bool m_inside_brackets { false };
    // The first ':' in the credentials switches output from username to password. Later colons are
    // encoded into the password.
    bool m_password_token_seen { false };
};

Result<void> UrlParser::run()
{
    // A caller that starts in the query or fragment state appends to that component.
    if (m_state == ParserState::Query && !m_url.m_query)
        m_url.m_query = std::string();
    if (m_state == ParserState::Fragment && !m_url.m_fragment)
        m_url.m_fragment = std::string();

    auto const end = static_cast<ptrdiff_t>(m_input.size());
    // The loop steps once more with END_OF_INPUT after the last code point. For input "ab" the
    // steps read indices 0, 1 and then 2, which gives END_OF_INPUT.
    for (;; ++m_pointer) {
        // A handler may have moved the pointer to -1 or past the end, so reads outside the input
        // stand for END_OF_INPUT.
        char32_t const c = m_pointer >= 0 && m_pointer < end ? m_input[m_pointer] : END_OF_INPUT;
        switch (step(c)) {
        case Step::Continue:
            break;
        case Step::Return:
            return {};
        case Step::Fail:
            return failure("invalid URL");
        }
        // Stops after the end-of-input step unless that step moved the pointer back. In that case
        // the loop reprocesses the earlier code points and reaches END_OF_INPUT again.
        if (m_pointer >= end)
            return {};
    }
}

UrlParser::Step UrlParser::step(char32_t c)
{
    switch (m_state) {
    case ParserState::SchemeStart:
        return scheme_start_state(c);
    case ParserState::Scheme:
        return scheme_state(c);
    case ParserState::NoScheme:
        return no_scheme_state(c);
    case ParserState::SpecialRelativeOrAuthority:
        // With "//" both slashes are consumed, because the loop's increment skips the second one
        // after ++. Anything else is reread in Relative by stepping back one.
        if (c == '/' && remaining().starts_with(U'/')) {
            m_state = ParserState::SpecialAuthorityIgnoreSlashes;
            ++m_pointer;
        } else {
            m_state = ParserState::Relative;
            // Stepping back before the loop's increment makes the next state see the same code
            // point again. All the "--m_pointer" lines below rely on this.
            --m_pointer;
        }
        return Step::Continue;
    case ParserState::PathOrAuthority:
        // Reached only after scheme_state skipped one '/' of a non-special URL, so a second '/'
        // starts an authority.
        if (c == '/') {
            m_state = ParserState::Authority;
        } else {
            m_state = ParserState::Path;
            --m_pointer;
        }
        return Step::Continue;
    case ParserState::Relative:
        return relative_state(c);
    case ParserState::RelativeSlash:
        return relative_slash_state(c);
    case ParserState::SpecialAuthoritySlashes:
        m_state = ParserState::SpecialAuthorityIgnoreSlashes;
        // The ++ skips a second slash. Either way, the IgnoreSlashes state then eats any further
        // slashes and backslashes.
        if (c == '/' && remaining().starts_with(U'/'))
            ++m_pointer;
        else
            --m_pointer;
        return Step::Continue;
    case ParserState::SpecialAuthorityIgnoreSlashes:
        // Any run of '/' and '\' is skipped, so "http:\\/\host" still reaches Authority at 'h'.
        if (c != '/' && c != '\\') {
            m_state = ParserState::Authority;
            --m_pointer;
        }
        return Step::Continue;
    case ParserState::Authority:
        return authority_state(c);
    case ParserState::Host:
    case ParserState::Hostname:
        return host_state(c);
    case ParserState::Port:
        return port_state(c);
    case ParserState::File:
        return file_state(c);
    case ParserState::FileSlash:
        return file_slash_state(c);
    case ParserState::FileHost:
        return file_host_state(c);
    case ParserState::PathStart:
        return path_start_state(c);
    case ParserState::Path:
        return path_state(c);
    case ParserState::OpaquePath:
        return opaque_path_state(c);
    case ParserState::Query:
        return query_state(c);
    case ParserState::Fragment:
        // m_fragment was set by begin_fragment or by run before this state is reached, so the
        // dereference holds.
        if (c != END_OF_INPUT)
            append_percent_encoded(*m_url.m_fragment, c, PercentEncodeSet::Fragment);
        return Step::Continue;
    }
    // Reached only for a state value the switch does not list.
    return Step::Fail;
}

UrlParser::Step UrlParser::scheme_start_state(char32_t c)
{
    if (is_ascii_alpha(c)) {
        // Schemes are stored in lower case, so "HTTP:" becomes "http".
        m_buffer.push_back(ascii_lower(c));
        m_state = ParserState::Scheme;
        return Step::Continue;
    }
    if (!has_override()) {
        m_state = ParserState::NoScheme;
        --m_pointer;
        return Step::Continue;
    }
    return Step::Fail;
}

UrlParser::Step UrlParser::scheme_state(char32_t c)
{
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
        m_buffer.push_back(ascii_lower(c));
        return Step::Continue;
    }
    if (c == ':') {
        auto const new_scheme = to_utf8(m_buffer);
        bool const buffer_is_special = is_special_scheme(new_scheme);
        // With an override the run only replaces the scheme of an existing URL.
        if (has_override()) {
            // Changes between special and other schemes, and to "file" for a URL with
            // credentials or a port, would leave a URL that no parse could produce.
            if (url_is_special() != buffer_is_special)
                return Step::Return;
            if ((m_url.includes_credentials() || m_url.m_port) && new_scheme == "file")
                return Step::Return;
            // A file URL with an empty host keeps its scheme.
            if (m_url.m_scheme == "file" && m_url.m_host && m_url.m_host->is_empty())
                return Step::Return;
        }
        m_url.m_scheme = new_scheme;
        if (has_override()) {
            if (m_url.m_port && m_url.m_port == m_url.default_port())
                m_url.m_port.reset();
            return Step::Return;
        }
        m_buffer.clear();
        // Picks the next state: file; a special scheme that matches the base's scheme, which may
        // still be relative; another special scheme, which expects "//"; a non-special scheme
        // followed by '/', whose slash is skipped; or an opaque path such as "mailto:x".
        if (m_url.m_scheme == "file") {
            m_state = ParserState::File;
        } else if (url_is_special() && m_base && m_base->m_scheme == m_url.m_scheme) {
            m_state = ParserState::SpecialRelativeOrAuthority;
        } else if (url_is_special()) {
            m_state = ParserState::SpecialAuthoritySlashes;
        } else if (remaining().starts_with(U'/')) {
            m_state = ParserState::PathOrAuthority;
            ++m_pointer;
        } else {
            m_url.m_has_opaque_path = true;
            m_url.m_opaque_path.clear();
            m_url.m_path.clear();
            m_state = ParserState::OpaquePath;
        }
        return Step::Continue;
    }
    if (!has_override()) {
        m_buffer.clear();
        m_state = ParserState::NoScheme;
        // Start over from the first code point.
        m_pointer = -1;
        return Step::Continue;
    }
    return Step::Fail;
}

UrlParser::Step UrlParser::no_scheme_state(char32_t c)
{
    // With no base a scheme is required. A base with an opaque path accepts only a fragment, such
    // as "#x" against "mailto:a".
    if (!m_base || (m_base->m_has_opaque_path && c != '#'))
        return Step::Fail;
    if (m_base->m_has_opaque_path && c == '#') {
        m_url.m_scheme = m_base->m_scheme;
        copy_path_from_base();
        m_url.m_query = m_base->m_query;
        begin_fragment();
        return Step::Continue;
    }
    m_state = m_base->m_scheme != "file" ? ParserState::Relative : ParserState::File;
    --m_pointer;
    return Step::Continue;
}

UrlParser::Step UrlParser::relative_state(char32_t c)
{
    // The scheme always comes from the base, because this state is reached only with a base.
    m_url.m_scheme = m_base->m_scheme;
    if (c == '/' || (c == '\\' && url_is_special())) {
        m_state = ParserState::RelativeSlash;
        return Step::Continue;
    }
    // Authority, path and query are inherited. The base's fragment is never copied, so an empty
    // input yields the base without its fragment.
    copy_authority_from_base();
    copy_path_from_base();
    m_url.m_query = m_base->m_query;
    if (c == '?') {
        begin_query();
    } else if (c == '#') {
        begin_fragment();
    } else if (c != END_OF_INPUT) {
        m_url.m_query.reset();
        shorten_path();
        m_state = ParserState::Path;
        --m_pointer;
    }
    return Step::Continue;
}

UrlParser::Step UrlParser::relative_slash_state(char32_t c)
{
    if (url_is_special() && (c == '/' || c == '\\')) {
        m_state = ParserState::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
        m_state = ParserState::Authority;
    } else {
        // No second slash means the host is the base's and the path is reread from here.
        copy_authority_from_base();
        m_state = ParserState::Path;
        --m_pointer;
    }
    return Step::Continue;
}

UrlParser::Step UrlParser::authority_state(char32_t c)
{
    if (c == '@') {
        if (m_at_sign_seen)
            m_buffer.insert(0, U"%40");
        m_at_sign_seen = true;
        for (char32_t code_point : m_buffer) {
            if (code_point == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            // Appends to what earlier '@' signs already wrote, so credentials build up across
            // several of them.
            auto& target = m_password_token_seen ? m_url.m_password : m_url.m_username;
            append_percent_encoded(target, code_point, PercentEncodeSet::Userinfo);
        }
        m_buffer.clear();
        return Step::Continue;
    }
    if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' || (c == '\\' && url_is_special())) {
        // "user@" followed by nothing fails, because there is no host.
        if (m_at_sign_seen && m_buffer.empty())
            return Step::Fail;
        // Rewinds so the loop's increment lands on the buffer's first code point. The host state
        // then rereads only the text after the last '@'. A buffer "ab" at indices 7–8 with '/' at
        // 9 moves the pointer to 6, and the next read is 7.
        m_pointer -= static_cast<ptrdiff_t>(m_buffer.size()) + 1;
        m_buffer.clear();
        m_state = ParserState::Host;
        return Step::Continue;
    }
    m_buffer.push_back(c);
    return Step::Continue;
}

UrlParser::Step UrlParser::host_state(char32_t c)
{
    // Setting the host of a file URL goes through the file host rules instead, rereading the
    // current code point.
    if (has_override() && m_url.m_scheme == "file") {
        --m_pointer;
        m_state = ParserState::FileHost;
        return Step::Continue;
    }
    auto const is_opaque = url_is_special() ? HostIsOpaque::No : HostIsOpaque::Yes;
    if (c == ':' && !m_inside_brackets) {
        if (m_buffer.empty())
            return Step::Fail;
        // A hostname alone cannot carry a port.
        if (m_state_override == ParserState::Hostname)
            return Step::Fail;
        auto host = parse_host(to_utf8(m_buffer), is_opaque);
        if (!host)
            return Step::Fail;
        m_url.m_host = std::move(*host);
        m_buffer.clear();
        m_state = ParserState::Port;
        return Step::Continue;
    }
    if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' || (c == '\\' && url_is_special())) {
        // Stepping back lets PathStart see the terminator.
        --m_pointer;
        if (url_is_special() && m_buffer.empty())
            return Step::Fail;
        // With an override, an empty host cannot replace the host of a URL that has credentials or
        // a port.
        if (has_override() && m_buffer.empty() && (m_url.includes_credentials() || m_url.m_port))
            return Step::Fail;
        auto host = parse_host(to_utf8(m_buffer), is_opaque);
        if (!host)
            return Step::Fail;
        m_url.m_host = std::move(*host);
        m_buffer.clear();
        m_state = ParserState::PathStart;
        // A host override ends here, leaving the path untouched.
        if (has_override())
            return Step::Return;
        return Step::Continue;
    }
    if (c == '[')
        m_inside_brackets = true;
    else if (c == ']')
        m_inside_brackets = false;
    m_buffer.push_back(c);
    return Step::Continue;
}

UrlParser::Step UrlParser::port_state(char32_t c)
{
    if (is_ascii_digit(c)) {
        m_buffer.push_back(c);
        return Step::Continue;
    }
    // With an override, any non-digit ends the port, so setting "8080abc" keeps 8080.
    if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' || (c == '\\' && url_is_special()) || has_override()) {
        if (!m_buffer.empty()) {
            uint32_t port = 0;
            for (char32_t digit : m_buffer) {
                // The check after each digit keeps the value below 655359, so the uint32_t never
                // overflows.
                port = port * 10 + (digit - '0');
                if (port > 65535)
                    return Step::Fail;
            }
            if (m_url.default_port() == port)
                m_url.m_port.reset();
            else
                m_url.m_port = static_cast<uint16_t>(port);
            m_buffer.clear();
            if (has_override())
                return Step::Return;
        }
        if (has_override())
            return Step::Fail;
        m_state = ParserState::PathStart;
        --m_pointer;
        return Step::Continue;
    }
    return Step::Fail;
}

UrlParser::Step UrlParser::file_state(char32_t c)
{
    m_url.m_scheme = "file";
    // Starts with an empty host, which the base's host replaces below when the base is a file URL.
    m_url.m_host = Host::empty();
    if (c == '/' || c == '\\') {
        m_state = ParserState::FileSlash;
        return Step::Continue;
    }
    if (m_base && m_base->m_scheme == "file") {
        m_url.m_host = m_base->m_host;
        copy_path_from_base();
        m_url.m_query = m_base->m_query;
        if (c == '?') {
            begin_query();
        } else if (c == '#') {
            begin_fragment();
        } else if (c != END_OF_INPUT) {
            m_url.m_query.reset();
            // Input beginning with a drive letter, such as "D:/x", replaces the base path instead
            // of removing its last segment.
            if (!starts_with_windows_drive_letter(rest_from_pointer()))
                shorten_path();
            else
                m_url.m_path.clear();
            m_state = ParserState::Path;
            --m_pointer;
        }
        return Step::Continue;
    }
    m_state = ParserState::Path;
    --m_pointer;
    return Step::Continue;
}

UrlParser::Step UrlParser::file_slash_state(char32_t c)
{
    if (c == '/' || c == '\\') {
        m_state = ParserState::FileHost;
        return Step::Continue;
    }
    if (m_base && m_base->m_scheme == "file") {
        m_url.m_host = m_base->m_host;
        if (!starts_with_windows_drive_letter(rest_from_pointer()) && !m_base->m_path.empty()
            && is_normalized_windows_drive_letter(m_base->m_path[0]))
            m_url.m_path.push_back(m_base->m_path[0]);
    }
    m_state = ParserState::Path;
    --m_pointer;
    return Step::Continue;
}

UrlParser::Step UrlParser::file_host_state(char32_t c)
{
    if (c != END_OF_INPUT && c != '/' && c != '\\' && c != '?' && c != '#') {
        m_buffer.push_back(c);
        return Step::Continue;
    }
    --m_pointer;
    // The buffer is not cleared here. Path state reads the terminator next and stores the buffer
    // as the first segment, turning '|' into ':'.
    if (!has_override() && is_windows_drive_letter(m_buffer)) {
        // "file://C:/" names a drive, not a host; the buffer becomes the first segment.
        m_state = ParserState::Path;
        return Step::Continue;
    }
    if (m_buffer.empty()) {
        m_url.m_host = Host::empty();
        if (has_override())
            return Step::Return;
        m_state = ParserState::PathStart;
        return Step::Continue;
    }
    auto host = parse_host(to_utf8(m_buffer), url_is_special() ? HostIsOpaque::No : HostIsOpaque::Yes);
    if (!host)
        return Step::Fail;
    if (host->serialize() == "localhost")
        *host = Host::empty();
    m_url.m_host = std::move(*host);
    if (has_override())
        return Step::Return;
    m_buffer.clear();
    m_state = ParserState::PathStart;
    return Step::Continue;
}

UrlParser::Step UrlParser::path_start_state(char32_t c)
{
    if (url_is_special()) {
        m_state = ParserState::Path;
        // For special URLs one leading '/' or '\' is consumed here, and any other code point is
        // reread as the path's start.
        if (c != '/' && c != '\\')
            --m_pointer;
    } else if (!has_override() && c == '?') {
        begin_query();
    } else if (!has_override() && c == '#') {
        begin_fragment();
    } else if (c != END_OF_INPUT) {
        m_state = ParserState::Path;
        if (c != '/')
            --m_pointer;
    } else if (has_override() && !m_url.m_host) {
        // With an override on a URL without a host, reaching the end here adds one empty segment.
        m_url.m_path.emplace_back();
    }
    return Step::Continue;
}

UrlParser::Step UrlParser::path_state(char32_t c)
{
    // A backslash separates segments only in special URLs.
    bool const is_slash = c == '/' || (c == '\\' && url_is_special());
    // With an override, '?' and '#' stay in the path as ordinary code points.
    if (c == END_OF_INPUT || is_slash || (!has_override() && (c == '?' || c == '#'))) {
        // ".." removes a segment. At the end or before '?' or '#' an empty segment follows, so
        // "/a/b/.." becomes "/a/", while "/a/../b" becomes "/b".
        if (is_double_dot_segment(m_buffer)) {
            shorten_path();
            if (!is_slash)
                m_url.m_path.emplace_back();
        } else if (is_single_dot_segment(m_buffer) && !is_slash) {
            m_url.m_path.emplace_back();
        } else if (!is_single_dot_segment(m_buffer)) {
            if (m_url.m_scheme == "file" && m_url.m_path.empty() && is_windows_drive_letter(m_buffer))
                m_buffer[1] = ':';
            m_url.m_path.push_back(to_utf8(m_buffer));
        }
        m_buffer.clear();
        if (c == '?')
            begin_query();
        else if (c == '#')
            begin_fragment();
        return Step::Continue;
    }
    // Most characters of a path are kept as they are; only the others take the detour
    // through a string of their encoded bytes.
    if (!is_in_percent_encode_set(c, PercentEncodeSet::Path)) {
        m_buffer.push_back(c);
        return Step::Continue;
    }
    std::string encoded;
    append_percent_encoded(encoded, c, PercentEncodeSet::Path);
    m_buffer.append(encoded.begin(), encoded.end());
    return Step::Continue;
}

UrlParser::Step UrlParser::opaque_path_state(char32_t c)
{
    if (c == '?' || c == '#') {
        // Spaces at the end of an opaque path would be lost when the query or fragment
        // is later removed, so they are dropped here already.
        m_url.strip_trailing_spaces_from_opaque_path();
        if (c == '?')
            begin_query();
        else
            begin_fragment();
        return Step::Continue;
    }
    // Opaque paths are encoded as they arrive, and END_OF_INPUT adds nothing.
    if (c != END_OF_INPUT)
        append_percent_encoded(m_url.m_opaque_path, c, PercentEncodeSet::C0Control);
    return Step::Continue;
}

UrlParser::Step UrlParser::query_state(char32_t c)
{
    // The raw query is buffered and encoded in one pass when it ends. With an override, '#' stays
    // in the query.
    if ((!has_override() && c == '#') || c == END_OF_INPUT) {
        // Special URLs encode their query with a different set than other URLs.
        auto const set = url_is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
        for (char32_t code_point : m_buffer)
            append_percent_encoded(*m_url.m_query, code_point, set);
        m_buffer.clear();
        if (c == '#')
            begin_fragment();
        return Step::Continue;
    }
    m_buffer.push_back(c);
    return Step::Continue;
}

// Unlike parse_url, nothing is trimmed, and the caller's existing Url is changed in place. This is
// the entry that accepts a state override.
Result<void> basic_url_parse(std::string_view input, Url const* base, Url& url, std::optional<ParserState> state_override)
{
    auto code_points = utf8_to_code_points(input);
    std::erase_if(code_points, is_tab_or_newline);
    return UrlParser(std::move(code_points), base, url, state_override).run();
}

Result<Url> parse_url(std::string_view input, Url const* base)
{
    auto code_points = utf8_to_code_points(input);
    auto const first = std::ranges::find_if_not(code_points, is_c0_control_or_space);
    // The reverse search stops at the first kept code point, so an all-space input gives an empty
    // range. " a " trims to "a".
    auto const last = std::find_if_not(code_points.rbegin(), std::make_reverse_iterator(first), is_c0_control_or_space).base();
    std::u32string trimmed(first, last);
    std::erase_if(trimmed, is_tab_or_newline);
    Url url;
    // Each parse starts from a fresh Url and has no override, so the result depends only on the
    // input and the base.
    auto result = UrlParser(std::move(trimmed), base, url, std::nullopt).run();
    if (!result)
        return std::unexpected(result.error());
    return url;
}

}
