#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace kesto::acl {

// A glob pattern over window and web view labels, compiled once and matched against the
// whole label, case-sensitively: "?" matches one character, "*" any run of characters
// (including none and including "/"), "[…]" one character of a class and "[!…]" one
// character outside it. Inside a class, "a-z" is a range; a "]" right after "[" or "[!"
// and a "-" at either end stand for themselves. Every other character, "\" included,
// matches only itself.
class LabelGlob {
public:
    // Fails on a class without its closing "]" and on a range whose end comes before its
    // start; the message names the pattern.
    static Result<LabelGlob> compile(std::string_view pattern);

    bool matches(std::string_view label) const;

    std::string const& pattern() const { return m_pattern; }

private:
    struct Range {
        char32_t first;
        char32_t last;
    };

    struct Token {
        enum class Kind : uint8_t {
            Literal,
            AnyCharacter,
            AnyRun,
            Class,
        };
        Kind kind;
        char32_t literal { 0 };
        bool negated { false };
        std::vector<Range> ranges;

        bool matches(char32_t) const;
    };

    LabelGlob() = default;

    std::string m_pattern;
    std::vector<Token> m_tokens;
};

}
