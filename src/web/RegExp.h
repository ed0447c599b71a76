#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace kesto::web {

namespace regexp {
struct Program;
}

enum class IgnoreCase {
    No,
    Yes,
};

// A regular expression in the ECMAScript syntax with the unicode-sets flag ("v"), matched over
// code points. Matching keeps one thread per instruction instead of backtracking, so it runs in
// time linear in the input times the size of the expression (a look-around adds a pass per
// position) and without recursion over the input: a long or hostile input can neither exhaust
// the stack nor take exponential time. A compiled expression is immutable and may be shared
// between threads.
// Unsupported, and refused at creation: back-references, named groups, property escapes
// (\p{...}), string literals in classes (\q{...}), inline modifiers, and capturing groups inside
// look-arounds. Case-insensitive matching uses Unicode simple case folding.
class RegExp {
public:
    static Result<RegExp> create(std::string_view pattern, IgnoreCase);

    // The leftmost match as capture texts (index 0 is the whole match; a group that took no
    // part is nullopt), or nothing when the expression does not match.
    using Captures = std::vector<std::optional<std::string>>;
    std::optional<Captures> exec(std::string_view input) const;
    bool test(std::string_view input) const;

    // Capturing groups, the whole match not counted.
    size_t group_count() const;

private:
    explicit RegExp(std::shared_ptr<regexp::Program const>);

    std::shared_ptr<regexp::Program const> m_program;
};

}
