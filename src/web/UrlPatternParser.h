#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "web/RegExp.h"

// The pattern syntax of one URL pattern component: tokens, parts, and the regular expression
// and canonical pattern text made from them.
namespace kesto::web::urlpattern {

enum class TokenType {
    Open,          // "{"
    Close,         // "}"
    Regexp,        // "(...)", the value without the parentheses
    Name,          // ":name", the value without the colon
    Char,
    EscapedChar,   // "\x", the value without the backslash
    OtherModifier, // "?" or "+"
    Asterisk,
    End,
    InvalidChar,   // only when tokenizing leniently
};

struct Token {
    TokenType type;
    // Code point offset of the token in the input.
    size_t index;
    std::string value;
};

// Strict tokenizing fails on malformed input; lenient tokenizing turns it into invalid-char
// tokens, as the constructor string parser wants.
enum class TokenizePolicy {
    Strict,
    Lenient,
};

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy);

enum class PartType {
    FixedText,
    Regexp,
    SegmentWildcard,
    FullWildcard,
};

enum class PartModifier {
    None,
    Optional,
    ZeroOrMore,
    OneOrMore,
};

struct Part {
    PartType type;
    // Fixed text, or the regular expression of a Regexp part.
    std::string value;
    PartModifier modifier = PartModifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

// How a component's pattern treats segments: the delimiter a segment wildcard stops at, and
// the character that becomes the automatic prefix of a group. Each is empty or one ASCII
// character.
struct Options {
    std::string_view delimiter;
    std::string_view prefix;
    IgnoreCase ignore_case = IgnoreCase::No;
};

constexpr Options DEFAULT_OPTIONS {};
constexpr Options HOSTNAME_OPTIONS { ".", "" };
constexpr Options PATHNAME_OPTIONS { "/", "/" };

// Canonicalizes the fixed text of a component; a failure makes the pattern invalid.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

Result<std::vector<Part>> parse_pattern_string(std::string_view input, Options const&, EncodingCallback const&);

struct RegularExpressionAndNames {
    std::string regular_expression;
    std::vector<std::string> names;
};

RegularExpressionAndNames generate_regular_expression_and_name_list(std::vector<Part> const&, Options const&);
std::string generate_pattern_string(std::vector<Part> const&, Options const&);
std::string generate_segment_wildcard_regexp(Options const&);

// Backslash-escapes the characters that are syntax in a pattern, or in a regular expression.
std::string escape_pattern_string(std::string_view);
std::string escape_regexp_string(std::string_view);

// Whether a code point may start (first) or continue a group name: an identifier character.
bool is_valid_name_code_point(char32_t, bool first);

}
