/*
 * Splits a one-string URL pattern into UrlPatternInit components, using a state machine that runs
 * over lenient tokens. run() moves m_token_index forward by m_token_increment each round.
 * change_state stores the text from m_component_start up to the current token into the component
 * of the state it leaves, then starts the next component after skip tokens. rewind sends the index
 * back to the component start so that a later state re-scans the same tokens. Tokens inside braces
 * are skipped, so delimiters written in a group never end a component. The protocol text is
 * compiled as a pattern to learn whether it can match a special scheme; this decides whether an
 * authority follows and what pathname a skipped one gets.
 */
#include "web/UrlPatternConstructorParser.h"

#include <algorithm>

#include "base/Utf.h"
#include "web/UrlPatternCanonicalization.h"
#include "web/UrlPatternComponent.h"
#include "web/UrlPatternParser.h"

namespace kesto::web::urlpattern {

namespace {

enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done,
};

class ConstructorStringParser {
public:
    explicit ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
        : m_input(std::move(input))
        , m_tokens(std::move(tokens))
    {
    }

    Result<UrlPatternInit> run()
    {
        while (m_token_index < m_tokens.size()) {
            // Both change_state and rewind set the increment to zero, so the index they chose is
            // the one examined next round. Otherwise the parser moves one token on.
            m_token_increment = 1;
            if (m_tokens[m_token_index].type == TokenType::End) {
                if (m_state == State::Init) {
                    // The string has no protocol: it is relative to the base URL, and starts
                    // with its hash, its search or its pathname.
                    rewind();
                    // Init's component starts at token 0, so this rescans from the start. "#top"
                    // becomes the hash "top" because skip 1 steps over the "#", while "/a" keeps
                    // its "/" in the pathname.
                    if (is_hash_prefix())
                        change_state(State::Hash, 1);
                    else if (is_search_prefix())
                        change_state(State::Search, 1);
                    else
                        change_state(State::Pathname, 0);
                    m_token_index += m_token_increment;
                    continue;
                }
                if (m_state == State::Authority) {
                    // "//" with no "@" after it: what followed was the hostname.
                    rewind_and_set_state(State::Hostname);
                    m_token_index += m_token_increment;
                    continue;
                }
                // In any other state, change_state stores the text up to the End token. Done owns
                // no component.
                change_state(State::Done, 0);
                break;
            }

            if (is_group_open()) {
                ++m_group_depth;
                m_token_index += m_token_increment;
                continue;
            }
            // Inside a group every token but the closing one is passed over, so ":", "/" or "@"
            // written in braces stay in the current component. The Close token then goes to step
            // like any other token, and no state acts on it there.
            if (m_group_depth > 0) {
                if (is_group_close()) {
                    --m_group_depth;
                } else {
                    m_token_index += m_token_increment;
                    continue;
                }
            }

            if (auto result = step(); !result)
                return std::unexpected(result.error());
            m_token_index += m_token_increment;
        }
        // Reaching a hostname without a port makes the port the empty pattern instead of leaving
        // it unset, which would make it a wildcard.
        if (m_result.hostname && !m_result.port)
            m_result.port = "";
        return std::move(m_result);
    }

private:
    Result<void> step()
    {
        switch (m_state) {
        case State::Init:
            // Only a literal ":" matters in Init. Rewinding to the start and entering Protocol
            // makes the next rounds scan the protocol text again, ending it at that same ":".
            if (is_protocol_suffix())
                rewind_and_set_state(State::Protocol);
            break;
        case State::Protocol:
            if (is_protocol_suffix()) {
                if (auto result = compute_protocol_matches_a_special_scheme_flag(); !result)
                    return result;
                auto next_state = State::Pathname;
                size_t skip = 1;
                if (next_is_authority_slashes()) {
                    next_state = State::Authority;
                    skip = 3;
                } else if (m_protocol_matches_a_special_scheme) {
                    next_state = State::Authority;
                }
                change_state(next_state, skip);
            }
            break;
        case State::Authority:
            // An "@" shows that the text since the authority start was userinfo, so it is scanned
            // again as a username. A "/", "?" or "#" before any "@" shows there was none, so the
            // text is scanned again as a hostname.
            if (is_identity_terminator())
                rewind_and_set_state(State::Username);
            else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                rewind_and_set_state(State::Hostname);
            break;
        case State::Username:
            if (is_password_prefix())
                change_state(State::Password, 1);
            else if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Password:
            if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Hostname:
            // The bracket depth keeps the colons of a literal such as "[::1]:8080" from being read
            // as the port prefix; only the ":" after "]" starts the port.
            if (is_ipv6_open())
                ++m_hostname_ipv6_bracket_depth;
            else if (is_ipv6_close())
                --m_hostname_ipv6_bracket_depth;
            else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                change_state(State::Port, 1);
            else
                change_state_at_pathname_search_or_hash();
            break;
        case State::Port:
            change_state_at_pathname_search_or_hash();
            break;
        case State::Pathname:
            if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Search:
            if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Hash:
        case State::Done:
            break;
        }
        return {};
    }

    // The end of the authority: a pathname, search or hash starts here.
    void change_state_at_pathname_search_or_hash()
    {
        // A pathname keeps its leading "/" (skip 0), while "?" and "#" are stepped over.
        if (is_pathname_start())
            change_state(State::Pathname, 0);
        else if (is_search_prefix())
            change_state(State::Search, 1);
        else if (is_hash_prefix())
            change_state(State::Hash, 1);
    }

    // Init, Authority and Done hold no component of their own, so leaving them stores no text.
    std::optional<std::string>* component_of(State state)
    {
        switch (state) {
        case State::Protocol:
            return &m_result.protocol;
        case State::Username:
            return &m_result.username;
        case State::Password:
            return &m_result.password;
        case State::Hostname:
            return &m_result.hostname;
        case State::Port:
            return &m_result.port;
        case State::Pathname:
            return &m_result.pathname;
        case State::Search:
            return &m_result.search;
        case State::Hash:
            return &m_result.hash;
        case State::Init:
        case State::Authority:
        case State::Done:
            break;
        }
        return nullptr;
    }

    static bool is_one_of(State state, std::initializer_list<State> states)
    {
        return std::ranges::find(states, state) != states.end();
    }

    void change_state(State new_state, size_t skip)
    {
        // The text belongs to the state being left, so it is taken before the state and index
        // move.
        if (auto* component = component_of(m_state))
            *component = make_component_string();

        // Components skipped over between the old state and the new one are empty, except
        // that a special scheme's pathname is at least "/".
        if (m_state != State::Init && new_state != State::Done) {
            if (is_one_of(m_state, { State::Protocol, State::Authority, State::Username, State::Password })
                && is_one_of(new_state, { State::Port, State::Pathname, State::Search, State::Hash }) && !m_result.hostname) {
                m_result.hostname = "";
            }
            if (is_one_of(m_state, { State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port })
                && is_one_of(new_state, { State::Search, State::Hash }) && !m_result.pathname) {
                m_result.pathname = m_protocol_matches_a_special_scheme ? "/" : "";
            }
            if (is_one_of(m_state, { State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port, State::Pathname })
                && new_state == State::Hash && !m_result.search) {
                m_result.search = "";
            }
        }

        m_state = new_state;
        m_token_index += skip;
        // The next component's text starts at the token after the skipped delimiters.
        m_component_start = m_token_index;
        m_token_increment = 0;
    }

    void rewind()
    {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }

    void rewind_and_set_state(State state)
    {
        rewind();
        m_state = state;
    }

    // Past the end, the last token (End) is returned, so lookahead such as the two slashes after
    // ":" needs no bounds check.
    Token const& get_safe_token(size_t index) const
    {
        if (index < m_tokens.size())
            return m_tokens[index];
        return m_tokens.back();
    }

    bool is_non_special_pattern_char(size_t index, std::string_view value) const
    {
        auto const& token = get_safe_token(index);
        if (token.value != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar || token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool next_is_authority_slashes() const
    {
        return is_non_special_pattern_char(m_token_index + 1, "/") && is_non_special_pattern_char(m_token_index + 2, "/");
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, "/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, "#"); }
    bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, "["); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, "]"); }
    bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
    bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }

    // A "?" starts the search unless it is the modifier of the group before it.
    bool is_search_prefix() const
    {
        if (is_non_special_pattern_char(m_token_index, "?"))
            return true;
        // A bare "?" is always tokenized as a modifier, so the token before it decides. After a
        // name, regexp, group close or "*" it modifies that token, as in "/:id?". At the start or
        // after anything else it starts the search.
        if (m_tokens[m_token_index].value != "?")
            return false;
        if (m_token_index == 0)
            return true;
        auto const previous_type = get_safe_token(m_token_index - 1).type;
        return previous_type != TokenType::Name && previous_type != TokenType::Regexp && previous_type != TokenType::Close
            && previous_type != TokenType::Asterisk;
    }

    // The text is rebuilt from the input code points between the tokens' positions, so names,
    // escapes and regexps keep the form in which they were written.
    std::string make_component_string() const
    {
        auto const& token = m_tokens[m_token_index];
        auto const start = get_safe_token(m_component_start).index;
        std::string text;
        for (auto i = start; i < token.index; ++i)
            append_utf8(text, m_input[i]);
        return text;
    }

    Result<void> compute_protocol_matches_a_special_scheme_flag()
    {
        // The protocol text is compiled as a pattern, so "http{s}?" or "*" also count as special
        // when their expressions accept a special scheme. An invalid protocol pattern fails the
        // whole parse.
        auto const protocol_component = UrlPatternComponent::compile(make_component_string(), canonicalize_protocol, DEFAULT_OPTIONS);
        if (!protocol_component)
            return std::unexpected(protocol_component.error());
        m_protocol_matches_a_special_scheme = protocol_component->matches_a_special_scheme();
        return {};
    }

    std::u32string m_input;
    std::vector<Token> m_tokens;
    UrlPatternInit m_result;
    size_t m_component_start = 0;
    size_t m_token_index = 0;
    size_t m_token_increment = 1;
    size_t m_group_depth = 0;
    int m_hostname_ipv6_bracket_depth = 0;
    bool m_protocol_matches_a_special_scheme = false;
    State m_state = State::Init;
};

}

Result<UrlPatternInit> parse_constructor_string(std::string_view input)
{
    auto code_points = utf8_to_code_points(input);
    // Lenient tokenizing turns malformed tokens into InvalidChar tokens instead of failing, so
    // such text can still be split into components.
    auto tokens = tokenize(code_points, TokenizePolicy::Lenient);
    if (!tokens)
        return std::unexpected(tokens.error());
    return ConstructorStringParser(std::move(code_points), std::move(*tokens)).run();
}

}
