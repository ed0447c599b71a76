/*
 * Compiles a glob into tokens and matches labels with a loop that backtracks to the latest star.
 * Pattern and label are both decoded from UTF-8 first, so "?" and class members stand for one code
 * point, not one byte. Consecutive stars become one AnyRun token, and each class becomes a list of
 * inclusive ranges, with single members stored as one-point ranges.
 */
#include "acl/LabelGlob.h"

#include <algorithm>

#include "base/Utf.h"

namespace kesto::acl {

namespace {

Error invalid_pattern(std::string_view pattern, std::string_view reason)
{
    return Error { "invalid label pattern `" + std::string(pattern) + "`: " + std::string(reason) };
}

}

Result<LabelGlob> LabelGlob::compile(std::string_view pattern)
{
    LabelGlob glob;
    // Kept as given so that pattern() can name it.
    glob.m_pattern = pattern;
    auto const characters = utf8_to_code_points(pattern);
    for (std::size_t at = 0; at < characters.size(); ++at) {
        char32_t const c = characters[at];
        if (c == U'?') {
            glob.m_tokens.push_back({ .kind = Token::Kind::AnyCharacter });
            continue;
        }
        if (c == U'*') {
            // A run of stars matches what one star matches.
            if (glob.m_tokens.empty() || glob.m_tokens.back().kind != Token::Kind::AnyRun)
                glob.m_tokens.push_back({ .kind = Token::Kind::AnyRun });
            continue;
        }
        if (c != U'[') {
            glob.m_tokens.push_back({ .kind = Token::Kind::Literal, .literal = c });
            continue;
        }

        Token token { .kind = Token::Kind::Class };
        std::size_t i = at + 1;
        if (i < characters.size() && characters[i] == U'!') {
            token.negated = true;
            ++i;
        }
        std::size_t const first_member = i;
        bool closed = false;
        while (i < characters.size()) {
            char32_t const member = characters[i];
            // A "]" in the first member position is a member: "[]a]" matches "]" or "a".
            if (member == U']' && i != first_member) {
                closed = true;
                break;
            }
            // A "-" followed by "]" is a member, so "[a-]" holds "a" and "-".
            bool const is_range = i + 2 < characters.size() && characters[i + 1] == U'-' && characters[i + 2] != U']';
            if (is_range) {
                char32_t const last = characters[i + 2];
                // "[z-a]" is refused here.
                if (last < member)
                    return std::unexpected(invalid_pattern(pattern, "range out of order"));
                token.ranges.push_back({ member, last });
                i += 3;
            } else {
                token.ranges.push_back({ member, member });
                ++i;
            }
        }
        if (!closed)
            return std::unexpected(invalid_pattern(pattern, "unclosed character class"));
        glob.m_tokens.push_back(std::move(token));
        // Leaves at on the closing "]"; the loop's increment steps past it.
        at = i;
    }
    return glob;
}

bool LabelGlob::Token::matches(char32_t c) const
{
    switch (kind) {
    case Kind::Literal:
        return c == literal;
    case Kind::AnyCharacter:
        return true;
    case Kind::Class:
        // Comparing with negated flips the class result for "[!…]".
        return std::ranges::any_of(ranges, [c](Range const& range) { return c >= range.first && c <= range.last; }) != negated;
    case Kind::AnyRun:
        // AnyRun is handled by LabelGlob::matches and never matches a single character here.
        break;
    }
    return false;
}

bool LabelGlob::matches(std::string_view label) const
{
    auto const characters = utf8_to_code_points(label);
    // Greedy matching that backtracks only to the latest star, extending its run by one
    // character when what follows fails: at most label length × pattern length steps,
    // never the exponential search of naive recursion.
    std::size_t token = 0;
    std::size_t at = 0;
    // Equal to the token count while no star has been seen.
    std::size_t star_token = m_tokens.size();
    std::size_t star_at = 0;
    while (at < characters.size()) {
        if (token < m_tokens.size() && m_tokens[token].kind == Token::Kind::AnyRun) {
            star_token = token++;
            star_at = at;
            continue;
        }
        if (token < m_tokens.size() && m_tokens[token].matches(characters[at])) {
            ++token;
            ++at;
            continue;
        }
        if (star_token == m_tokens.size())
            return false;
        // Tracing "a*c" on "abc": "a" matches, the star records at 1, "c" fails on "b", so the
        // star's run grows to "b" and "c" then matches "c".
        token = star_token + 1;
        at = ++star_at;
    }
    // Trailing stars match the empty rest, so "ab*" matches "ab".
    while (token < m_tokens.size() && m_tokens[token].kind == Token::Kind::AnyRun)
        ++token;
    return token == m_tokens.size();
}

}
