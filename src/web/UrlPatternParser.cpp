/*
 * Turns the pattern text of one component into parts, and parts into output. The tokenizer splits
 * code points into tokens: names without their ":", regexps without their parentheses, escaped
 * characters without their backslash, and End last. PatternParser folds the tokens into Parts.
 * Fixed text is run through the encoding callback; each group gets a name, an expression or
 * wildcard type, a prefix, a suffix and a modifier. generate_regular_expression_and_name_list
 * builds an anchored expression plus the group names in capture order, and generate_pattern_string
 * prints canonical pattern text. Strict tokenizing fails on a malformed token, while lenient
 * tokenizing records it as InvalidChar.
 */
#include "web/UrlPatternParser.h"

#include <optional>
#include <unicode/uchar.h>

#include "base/Utf.h"

namespace kesto::web::urlpattern {

namespace {

// A "*" wildcard is this expression, and a regexp group written as "(.*)" is stored as the same
// full wildcard.
constexpr std::string_view FULL_WILDCARD_REGEXP_VALUE = ".*";

std::string to_utf8(std::u32string_view code_points)
{
    std::string text;
    for (auto const c : code_points)
        append_utf8(text, c);
    return text;
}

bool is_ascii(char32_t c)
{
    return c < 0x80;
}

class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy)
        : m_input(input)
        , m_policy(policy)
    {
        // At most a token a code point, and the end.
        m_tokens.reserve(input.size() + 1);
    }

    // m_index is where the current token starts, and m_next_index is just past the code point read
    // last. Each add_token records m_index and moves it to the token's end.
    Result<std::vector<Token>> run()
    {
        while (m_index < m_input.size()) {
            seek_and_get_next_code_point(m_index);
            auto const c = m_code_point;
            if (c == '*') {
                add_token_with_default_position_and_length(TokenType::Asterisk);
            } else if (c == '+' || c == '?') {
                add_token_with_default_position_and_length(TokenType::OtherModifier);
            } else if (c == '\\') {
                // A backslash at the end has nothing to escape. Strict tokenizing fails; lenient
                // tokenizing makes the backslash alone an InvalidChar and goes on.
                if (m_index == m_input.size() - 1) {
                    if (auto result = process_tokenizing_error(m_next_index, m_index); !result)
                        return std::unexpected(result.error());
                    continue;
                }
                // The token's value is the escaped code point alone, while its position is the
                // backslash: "\:" gives EscapedChar ":".
                auto const escaped_index = m_next_index;
                get_next_code_point();
                add_token_with_default_length(TokenType::EscapedChar, m_next_index, escaped_index);
            } else if (c == '{') {
                add_token_with_default_position_and_length(TokenType::Open);
            } else if (c == '}') {
                add_token_with_default_position_and_length(TokenType::Close);
            } else if (c == ':') {
                if (auto result = tokenize_name(); !result)
                    return std::unexpected(result.error());
            } else if (c == '(') {
                if (auto result = tokenize_regexp(); !result)
                    return std::unexpected(result.error());
            } else {
                add_token_with_default_position_and_length(TokenType::Char);
            }
        }
        // End sits at the input's length with an empty value, and every successful run ends the
        // list with it.
        add_token_with_default_length(TokenType::End, m_index, m_index);
        return std::move(m_tokens);
    }

private:
    // The name is the longest run of name code points after the ":", with the first held to the
    // stricter start rule: ":id/x" gives Name "id", and the next token starts at "/". With no name
    // code point, the ":" alone is a tokenizing error.
    Result<void> tokenize_name()
    {
        auto name_position = m_next_index;
        auto const name_start = name_position;
        while (name_position < m_input.size()) {
            seek_and_get_next_code_point(name_position);
            if (!is_valid_name_code_point(m_code_point, name_position == name_start))
                break;
            name_position = m_next_index;
        }
        if (name_position <= name_start)
            return process_tokenizing_error(name_start, m_index);
        add_token_with_default_length(TokenType::Name, name_position, name_start);
        return {};
    }

    // Scans to the ")" that balances the opening "(", counting nested parentheses in depth. It
    // fails on any non-ASCII code point, a "?" right after the opening "(", a trailing backslash,
    // an unclosed group, and an empty group such as "()".
    Result<void> tokenize_regexp()
    {
        size_t depth = 1;
        auto regexp_position = m_next_index;
        auto const regexp_start = regexp_position;
        while (regexp_position < m_input.size()) {
            seek_and_get_next_code_point(regexp_position);
            if (!is_ascii(m_code_point) || (regexp_position == regexp_start && m_code_point == '?'))
                return process_tokenizing_error(regexp_start, m_index);
            // A backslash takes the next code point with it, which must be ASCII. Both stay in the
            // value, and an escaped ")" or "(" does not change the depth.
            if (m_code_point == '\\') {
                if (regexp_position == m_input.size() - 1)
                    return process_tokenizing_error(regexp_start, m_index);
                get_next_code_point();
                if (!is_ascii(m_code_point))
                    return process_tokenizing_error(regexp_start, m_index);
                regexp_position = m_next_index;
                continue;
            }
            if (m_code_point == ')') {
                --depth;
                if (depth == 0) {
                    regexp_position = m_next_index;
                    break;
                }
            } else if (m_code_point == '(') {
                ++depth;
                // Only non-capturing groups and look-arounds may nest: a capture would shift
                // the numbering of the pattern's own groups.
                if (regexp_position == m_input.size() - 1)
                    return process_tokenizing_error(regexp_start, m_index);
                auto const temporary_position = m_next_index;
                get_next_code_point();
                if (m_code_point != '?')
                    return process_tokenizing_error(regexp_start, m_index);
                // The code point after "(" was only checked; the index goes back so that the loop
                // reads that "?" as an ordinary character.
                m_next_index = temporary_position;
            }
            regexp_position = m_next_index;
        }
        if (depth != 0)
            return process_tokenizing_error(regexp_start, m_index);
        // regexp_position is one past the closing ")", so one more is subtracted. For "(\d+)" the
        // start is 1, the position is 5, and the value "\d+" has length 3.
        auto const regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0)
            return process_tokenizing_error(regexp_start, m_index);
        // The token's position is the "(", and the next token starts after the ")".
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
        return {};
    }

    void get_next_code_point()
    {
        m_code_point = m_input[m_next_index];
        ++m_next_index;
    }

    void seek_and_get_next_code_point(size_t index)
    {
        m_next_index = index;
        get_next_code_point();
    }

    // The recorded position is the token's first code point, including any ":", "\" or "(" left
    // out of the value. m_index then jumps to next_position.
    void add_token(TokenType type, size_t next_position, size_t value_position, size_t value_length)
    {
        m_tokens.push_back({ type, m_index, to_utf8(m_input.substr(value_position, value_length)) });
        m_index = next_position;
    }

    void add_token_with_default_length(TokenType type, size_t next_position, size_t value_position)
    {
        add_token(type, next_position, value_position, next_position - value_position);
    }

    void add_token_with_default_position_and_length(TokenType type)
    {
        add_token_with_default_length(type, m_next_index, m_index);
    }

    // Lenient mode emits the code points from value_position up to next_position as one
    // InvalidChar and resumes at next_position. A bad name gives ":" and resumes after it; a bad
    // regexp gives "(" and resumes inside it.
    Result<void> process_tokenizing_error(size_t next_position, size_t value_position)
    {
        if (m_policy == TokenizePolicy::Strict)
            return failure("invalid URL pattern: malformed token");
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return {};
    }

    std::u32string_view m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    size_t m_index = 0;
    size_t m_next_index = 0;
    char32_t m_code_point = 0;
};

class PatternParser {
public:
    // Options and callback are held by reference, so they must outlive the parser;
    // parse_pattern_string uses it only within its own call.
    PatternParser(std::vector<Token> tokens, Options const& options, EncodingCallback const& encoding_callback)
        : m_tokens(std::move(tokens))
        , m_options(options)
        , m_encoding_callback(encoding_callback)
        , m_segment_wildcard_regexp(generate_segment_wildcard_regexp(options))
    {
    }

    // Each round tries these in order: an optional character followed by a name and/or regexp or
    // "*", fixed text, a braced group, and End. Any other token fails, such as a lone modifier or
    // a "}" outside a group.
    Result<std::vector<Part>> run()
    {
        while (m_index < m_tokens.size()) {
            // The character is taken on trial: when no group follows, it becomes fixed text below.
            auto const* char_token = try_to_consume_token(TokenType::Char);
            auto const* name_token = try_to_consume_token(TokenType::Name);
            auto const* regexp_or_wildcard_token = try_to_consume_regexp_or_wildcard_token(name_token);
            if (name_token || regexp_or_wildcard_token) {
                std::string prefix;
                if (char_token)
                    prefix = char_token->value;
                // Only a character equal to options.prefix becomes the group's prefix; any other
                // character joins the fixed text. With prefix "/", "/:id" gives a group prefixed
                // "/", while "-:id" gives fixed text "-" and a group with no prefix.
                if (!prefix.empty() && prefix != m_options.prefix) {
                    m_pending_fixed_value += prefix;
                    prefix.clear();
                }
                // Pending fixed text is flushed before the group is added, so parts keep pattern
                // order.
                if (auto result = maybe_add_part_from_pending_fixed_value(); !result)
                    return std::unexpected(result.error());
                auto const* modifier_token = try_to_consume_modifier_token();
                if (auto result = add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token); !result)
                    return std::unexpected(result.error());
                continue;
            }

            auto const* fixed_token = char_token;
            if (!fixed_token)
                fixed_token = try_to_consume_token(TokenType::EscapedChar);
            if (fixed_token) {
                m_pending_fixed_value += fixed_token->value;
                continue;
            }

            if (try_to_consume_token(TokenType::Open)) {
                // Text before the name or expression becomes the prefix, and text after it the
                // suffix. "{a:id(\d+)b}?" gives prefix "a", suffix "b" and an optional modifier.
                auto const prefix = consume_text();
                auto const* group_name_token = try_to_consume_token(TokenType::Name);
                auto const* group_regexp_token = try_to_consume_regexp_or_wildcard_token(group_name_token);
                auto const suffix = consume_text();
                if (!try_to_consume_token(TokenType::Close))
                    return failure("invalid URL pattern: expected \"}\"");
                auto const* modifier_token = try_to_consume_modifier_token();
                if (auto result = add_part(prefix, group_name_token, group_regexp_token, suffix, modifier_token); !result)
                    return std::unexpected(result.error());
                continue;
            }

            if (auto result = maybe_add_part_from_pending_fixed_value(); !result)
                return std::unexpected(result.error());
            if (!try_to_consume_token(TokenType::End))
                return failure("invalid URL pattern: unexpected token");
        }
        return std::move(m_parts);
    }

private:
    Token const* try_to_consume_token(TokenType type)
    {
        auto const& token = m_tokens[m_index];
        if (token.type != type)
            return nullptr;
        ++m_index;
        return &token;
    }

    Token const* try_to_consume_modifier_token()
    {
        if (auto const* token = try_to_consume_token(TokenType::OtherModifier))
            return token;
        return try_to_consume_token(TokenType::Asterisk);
    }

    // "*" counts as a wildcard only when there is no name. After a name it is left for the
    // modifier, so ":p*" is a segment wildcard repeated zero or more times.
    Token const* try_to_consume_regexp_or_wildcard_token(Token const* name_token)
    {
        auto const* token = try_to_consume_token(TokenType::Regexp);
        if (!name_token && !token)
            token = try_to_consume_token(TokenType::Asterisk);
        return token;
    }

    std::string consume_text()
    {
        std::string result;
        while (true) {
            auto const* token = try_to_consume_token(TokenType::Char);
            if (!token)
                token = try_to_consume_token(TokenType::EscapedChar);
            if (!token)
                break;
            result += token->value;
        }
        return result;
    }

    // The pending text is encoded as one part, and a callback failure fails the whole parse.
    Result<void> maybe_add_part_from_pending_fixed_value()
    {
        if (m_pending_fixed_value.empty())
            return {};
        auto encoded = m_encoding_callback(m_pending_fixed_value);
        if (!encoded)
            return std::unexpected(encoded.error());
        m_pending_fixed_value.clear();
        m_parts.push_back({ PartType::FixedText, std::move(*encoded) });
        return {};
    }

    Result<void> add_part(std::string const& prefix, Token const* name_token, Token const* regexp_or_wildcard_token, std::string const& suffix, Token const* modifier_token)
    {
        auto modifier = PartModifier::None;
        if (modifier_token) {
            if (modifier_token->value == "?")
                modifier = PartModifier::Optional;
            else if (modifier_token->value == "*")
                modifier = PartModifier::ZeroOrMore;
            else if (modifier_token->value == "+")
                modifier = PartModifier::OneOrMore;
        }
        // A group with only text and no modifier, like "{abc}", merges into the surrounding fixed
        // text.
        if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::None) {
            m_pending_fixed_value += prefix;
            return {};
        }
        if (auto result = maybe_add_part_from_pending_fixed_value(); !result)
            return result;
        // Text with a modifier but no name or expression, like "{abc}?", becomes an optional
        // fixed-text part; "{}?" adds nothing.
        if (!name_token && !regexp_or_wildcard_token) {
            if (prefix.empty())
                return {};
            auto encoded = m_encoding_callback(prefix);
            if (!encoded)
                return std::unexpected(encoded.error());
            m_parts.push_back({ PartType::FixedText, std::move(*encoded), modifier });
            return {};
        }

        std::string regexp_value;
        if (!regexp_or_wildcard_token)
            regexp_value = m_segment_wildcard_regexp;
        else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
            regexp_value = FULL_WILDCARD_REGEXP_VALUE;
        else
            regexp_value = regexp_or_wildcard_token->value;

        auto type = PartType::Regexp;
        // An expression written out equal to the segment wildcard or ".*" is stored as that
        // wildcard type with an empty value. With delimiter "/", ":id([^\/]+?)" therefore gives
        // the same part as ":id".
        if (regexp_value == m_segment_wildcard_regexp) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == FULL_WILDCARD_REGEXP_VALUE) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }

        std::string name;
        if (name_token) {
            name = name_token->value;
        } else {
            // Unnamed groups are numbered from 0 in pattern order. Custom names cannot start with
            // a digit, so the two kinds never collide.
            name = std::to_string(m_next_numeric_name);
            ++m_next_numeric_name;
        }
        for (auto const& part : m_parts) {
            if (part.name == name)
                return failure("invalid URL pattern: duplicate group name \"" + name + "\"");
        }

        // Prefix and suffix are encoded separately from the group, and a failure fails the parse
        // as it does for fixed text.
        auto encoded_prefix = m_encoding_callback(prefix);
        if (!encoded_prefix)
            return std::unexpected(encoded_prefix.error());
        auto encoded_suffix = m_encoding_callback(suffix);
        if (!encoded_suffix)
            return std::unexpected(encoded_suffix.error());
        m_parts.push_back({ type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix), std::move(*encoded_suffix) });
        return {};
    }

    std::vector<Token> m_tokens;
    Options const& m_options;
    EncodingCallback const& m_encoding_callback;
    std::string m_segment_wildcard_regexp;
    std::vector<Part> m_parts;
    std::string m_pending_fixed_value;
    size_t m_index = 0;
    size_t m_next_numeric_name = 0;
};

std::string_view modifier_to_string(PartModifier modifier)
{
    switch (modifier) {
    case PartModifier::None:
        return "";
    case PartModifier::Optional:
        return "?";
    case PartModifier::ZeroOrMore:
        return "*";
    case PartModifier::OneOrMore:
        return "+";
    }
    return "";
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Works byte by byte. Bytes of multi-byte UTF-8 never equal an ASCII special, so they pass
// unchanged.
std::string escape(std::string_view input, std::string_view specials)
{
    std::string result;
    result.reserve(input.size());
    for (char const c : input) {
        if (specials.find(c) != std::string_view::npos)
            result += '\\';
        result += c;
    }
    return result;
}

char32_t first_code_point(std::string_view text)
{
    // Four bytes hold any single UTF-8 code point. Empty text yields 0, which no name code point
    // test accepts.
    auto const code_points = utf8_to_code_points(text.substr(0, 4));
    return code_points.empty() ? 0 : code_points.front();
}

}

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy)
{
    return Tokenizer(input, policy).run();
}

bool is_valid_name_code_point(char32_t c, bool first)
{
    // "$" and "_" are allowed anywhere. Otherwise the first code point needs the Unicode ID_Start
    // property, and later ones need ID_Continue or one of the zero-width joiners U+200C and
    // U+200D.
    if (c == '$' || c == '_')
        return true;
    if (first)
        return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
    return c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input, Options const& options, EncodingCallback const& encoding_callback)
{
    auto tokens = tokenize(utf8_to_code_points(input), TokenizePolicy::Strict);
    if (!tokens)
        return std::unexpected(tokens.error());
    return PatternParser(std::move(*tokens), options, encoding_callback).run();
}

std::string escape_pattern_string(std::string_view input)
{
    // The escaped characters are those the tokenizer gives meaning to, so escaped fixed text reads
    // back as fixed text.
    return escape(input, "+*?:{}()\\");
}

std::string escape_regexp_string(std::string_view input)
{
    return escape(input, ".+*?^${}()[]|/\\");
}

std::string generate_segment_wildcard_regexp(Options const& options)
{
    // With delimiter "/" this gives "[^\/]+?": a lazy run of one or more characters other than the
    // delimiter.
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

RegularExpressionAndNames generate_regular_expression_and_name_list(std::vector<Part> const& parts, Options const& options)
{
    // Each group part opens one capture of its own and pushes its name, in pattern order.
    RegularExpressionAndNames result { "^", {} };
    auto& regexp = result.regular_expression;
    for (auto const& part : parts) {
        auto const modifier = modifier_to_string(part.modifier);
        if (part.type == PartType::FixedText) {
            // Fixed text with a modifier is wrapped in a non-capturing group so that the modifier
            // covers all of it: "{ab}?" gives "(?:ab)?".
            if (part.modifier == PartModifier::None)
                regexp += escape_regexp_string(part.value);
            else
                regexp += "(?:" + escape_regexp_string(part.value) + ")" + std::string(modifier);
            continue;
        }

        result.names.push_back(part.name);
        std::string regexp_value = part.value;
        if (part.type == PartType::SegmentWildcard)
            regexp_value = generate_segment_wildcard_regexp(options);
        else if (part.type == PartType::FullWildcard)
            regexp_value = FULL_WILDCARD_REGEXP_VALUE;

        // With None or Optional the modifier applies to one capture. With "*" and "+" the
        // repetition sits inside the capture, so the whole run is one group: unprefixed ":p+" with
        // delimiter "/" gives "((?:[^\/]+?)+)".
        bool const single = part.modifier == PartModifier::None || part.modifier == PartModifier::Optional;
        if (part.prefix.empty() && part.suffix.empty()) {
            if (single)
                regexp += "(" + regexp_value + ")" + std::string(modifier);
            else
                regexp += "((?:" + regexp_value + ")" + std::string(modifier) + ")";
            continue;
        }
        auto const prefix = escape_regexp_string(part.prefix);
        auto const suffix = escape_regexp_string(part.suffix);
        if (single) {
            // "/:id?" with prefix and delimiter "/" gives "(?:\/([^\/]+?))?", so the prefix is
            // optional along with the value.
            regexp += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")" + std::string(modifier);
            continue;
        }
        // A repeated group with a prefix or suffix captures every repetition as one text,
        // the prefix and suffix between repetitions included.
        regexp += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value + "))*)" + suffix + ")";
        // "*" makes the whole group optional, prefix included; "+" leaves it required.
        if (part.modifier == PartModifier::ZeroOrMore)
            regexp += "?";
    }
    regexp += "$";
    return result;
}

std::string generate_pattern_string(std::vector<Part> const& parts, Options const& options)
{
    std::string result;
    for (size_t index = 0; index < parts.size(); ++index) {
        auto const& part = parts[index];
        auto const* previous_part = index > 0 ? &parts[index - 1] : nullptr;
        auto const* next_part = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        auto const modifier = modifier_to_string(part.modifier);

        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None)
                result += escape_pattern_string(part.value);
            else
                result += "{" + escape_pattern_string(part.value) + "}" + std::string(modifier);
            continue;
        }

        // A leading digit marks a numbered, unnamed group, which prints with no ":" name.
        bool const custom_name = !is_ascii_digit(part.name.front());
        // Braces are needed for a suffix, or for a prefix other than the automatic options.prefix.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // Braces keep a name from running into the text or name after it.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard && part.modifier == PartModifier::None
            && next_part && next_part->prefix.empty() && next_part->suffix.empty()) {
            // Without braces, ":a" before fixed "b" would read back as ":ab", and before an
            // unnamed "(\d+)" that expression would become :a's own. These therefore print as
            // "{:a}b" and "{:a}(\d+)".
            if (next_part->type == PartType::FixedText)
                needs_grouping = is_valid_name_code_point(first_code_point(next_part->value), false);
            else
                needs_grouping = is_ascii_digit(next_part->name.front());
        }
        // Braces keep a prefix character that belongs to the fixed text before from being
        // read back as this group's automatic prefix.
        if (!needs_grouping && part.prefix.empty() && previous_part && previous_part->type == PartType::FixedText
            && !options.prefix.empty() && previous_part->value.ends_with(options.prefix)) {
            needs_grouping = true;
        }

        if (needs_grouping)
            result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name)
            result += ":" + part.name;
        if (part.type == PartType::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result += "(" + generate_segment_wildcard_regexp(options) + ")";
        } else if (part.type == PartType::FullWildcard) {
            // An unnamed full wildcard prints as "*" except directly after a group with no
            // modifier, when this part has no braces or prefix; there "*" would read as that
            // group's modifier. In that case, and always for a named one, it prints "(.*)".
            if (!custom_name
                && (!previous_part || previous_part->type == PartType::FixedText || previous_part->modifier != PartModifier::None
                    || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(" + std::string(FULL_WILDCARD_REGEXP_VALUE) + ")";
            }
        }
        // A suffix that starts with a name code point is escaped so that it does not extend the
        // name: name "a" with suffix "b" prints "{:a\b}".
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty()
            && is_valid_name_code_point(first_code_point(part.suffix), false)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping)
            result += "}";
        // The modifier follows the closing brace, so it applies to the whole group.
        result += modifier;
    }
    return result;
}

}
