/*
 * Turns a pattern, already split into code points, into a regexp::Program for the matcher. Parser
 * reads the pattern by recursive descent into a tree of Node values, checks the syntax and refuses
 * the unsupported features. Emitter then walks that tree and appends instructions, character sets
 * and extra capture slots to the Program. compile runs the two in that order, because the group
 * count found by the parser fixes the first slot numbers the emitter uses. When case is ignored,
 * characters and sets are folded while parsing, so the emitter only copies them.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "base/Utf.h"
#include "web/RegExpProgram.h"

namespace kesto::web::regexp {

namespace {

// Bounds that keep a pathological expression from exhausting memory or the stack while it is
// compiled: nesting depth of the recursive-descent parser, and the size of the program once
// counted repetitions are unrolled.
constexpr size_t MAX_NESTING_DEPTH = 256;
// Checked before each node is emitted and once more at the end, so an unrolled repetition fails
// while it grows. MAX_REPETITION_COUNT bounds each number written in braces.
constexpr size_t MAX_PROGRAM_SIZE = 100'000;
constexpr uint32_t MAX_REPETITION_COUNT = 100'000;

// One struct serves every kind, and only the fields of its own kind are meaningful. Sequence and
// Alternation hold any number of children, while Group, Repeat and Look hold exactly one, reached
// through children.front().
struct Node {
    enum class Kind {
        Empty,
        Character,
        Set,
        Sequence,
        Alternation,
        Group,
        Repeat,
        Assertion,
        Look,
    };

    Kind kind = Kind::Empty;
    // Character: the code point, folded when case is ignored.
    char32_t character = 0;
    CharacterSet set;
    std::vector<Node> children;
    // Group: the capture index, 0 for a non-capturing group.
    size_t capture = 0;
    // Repeat: bounds, greediness, and the captures inside the repeated atom.
    uint32_t min = 0;
    // nullopt means no upper bound, as for "*", "+" and "{n,}".
    std::optional<uint32_t> max;
    bool greedy = true;
    // A half-open range of capture indices opened inside the atom. For "(a(b))*" it is [1, 3),
    // which covers groups 1 and 2.
    size_t first_capture = 0;
    size_t capture_end = 0;
    // Assertion: the opcode; Look: the kind.
    Op assertion = Op::AssertStart;
    LookKind look = LookKind::Ahead;
};

bool is_syntax_character(char32_t c)
{
    // Only these characters and "/" may be identity-escaped outside a class.
    return std::u32string_view(U"^$\\.*+?()[]{}|").find(c) != std::u32string_view::npos;
}

bool is_decimal_digit(char32_t c)
{
    return c >= '0' && c <= '9';
}

std::optional<uint32_t> hex_value(char32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

bool is_lead_surrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_trail_surrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Built once: an expression names them at every escape.
CharacterSet const& digit_characters()
{
    static CharacterSet const s_set = CharacterSet::of('0', '9');
    return s_set;
}

CharacterSet const& word_characters()
{
    static CharacterSet const s_set = [] {
        auto set = CharacterSet::of('a', 'z');
        set.add('A', 'Z');
        set.add('0', '9');
        set.add('_', '_');
        return set;
    }();
    return s_set;
}

CharacterSet const& white_space_characters()
{
    static CharacterSet const s_set = [] {
        CharacterSet set;
        for (auto const c : std::u32string_view(U"\t\n\v\f\r \u00A0\u1680\u2028\u2029\u202F\u205F\u3000\uFEFF"))
            set.add(c, c);
        set.add(0x2000, 0x200A);
        return set;
    }();
    return s_set;
}

CharacterSet const& line_terminators()
{
    static CharacterSet const s_set = [] {
        CharacterSet set;
        for (auto const c : std::u32string_view(U"\n\r\u2028\u2029"))
            set.add(c, c);
        return set;
    }();
    return s_set;
}

// m_position is the cursor into the code points. m_depth counts open disjunctions and classes
// together, and m_group_count numbers capturing groups by their opening parenthesis. On error the
// parser is left where it failed and is not used again.
class Parser {
public:
    Parser(std::u32string_view pattern, IgnoreCase ignore_case)
        : m_pattern(pattern)
        , m_ignore_case(ignore_case)
    {
    }

    Result<Node> parse()
    {
        // parse_disjunction stops at ")" or at the end, so any text left over starts with a stray
        // ")" or cannot start a term.
        auto root = parse_disjunction();
        if (!root)
            return root;
        if (!at_end())
            return fail(peek() == ')' ? "unmatched ')'" : "unexpected character");
        return root;
    }

    size_t group_count() const { return m_group_count; }

private:
    bool at_end() const { return m_position >= m_pattern.size(); }
    char32_t peek(size_t offset = 0) const
    {
        // Past the end this yields 0. Callers that must tell the end apart from a real U+0000
        // check at_end first, as consume does.
        return m_position + offset < m_pattern.size() ? m_pattern[m_position + offset] : 0;
    }
    bool has(size_t count) const { return m_position + count <= m_pattern.size(); }
    bool next_is(std::u32string_view text) const { return m_pattern.substr(m_position).starts_with(text); }
    bool consume(char32_t c)
    {
        if (at_end() || peek() != c)
            return false;
        ++m_position;
        return true;
    }

    static std::unexpected<Error> fail(std::string_view reason)
    {
        return failure("invalid regular expression: " + std::string(reason));
    }

    // The universe a class complement is taken in: with case folding, only the characters
    // that are their own folding, as every set is kept folded.
    CharacterSet const& universe() const
    {
        static CharacterSet const s_all = CharacterSet::of(0, MAX_CODE_POINT);
        return m_ignore_case == IgnoreCase::Yes ? case_fold_fixed_points() : s_all;
    }

    CharacterSet folded(CharacterSet set) const
    {
        if (m_ignore_case == IgnoreCase::Yes)
            return case_folded(set);
        return set;
    }

    // A lone character needs no set: most of a URL pattern's expression is literal text.
    Node character_node(char32_t c) const
    {
        Node node;
        node.kind = Node::Kind::Character;
        // Folded once here, so the emitted Char holds the folded code point.
        node.character = m_ignore_case == IgnoreCase::Yes ? simple_case_fold(c) : c;
        return node;
    }

    static Node set_node(CharacterSet set)
    {
        Node node;
        node.kind = Node::Kind::Set;
        node.set = std::move(set);
        return node;
    }

    Result<Node> parse_disjunction()
    {
        // The depth rises on entry and falls on each successful return. This bounds the recursion
        // through groups and look-arounds, as in "((((…".
        if (++m_depth > MAX_NESTING_DEPTH)
            return fail("nesting too deep");
        // A lone alternative, the usual case, is the node itself: no list to allocate.
        auto first = parse_alternative();
        // Either an error or a lone alternative with no "|" after it is passed through unchanged.
        if (!first || !consume('|')) {
            --m_depth;
            return first;
        }
        Node alternation;
        alternation.kind = Node::Kind::Alternation;
        alternation.children.push_back(std::move(*first));
        while (true) {
            auto alternative = parse_alternative();
            if (!alternative)
                return alternative;
            alternation.children.push_back(std::move(*alternative));
            if (!consume('|'))
                break;
        }
        --m_depth;
        return alternation;
    }

    // A sequence of one term is that term. A longer one gets room for a few terms at once,
    // as most are runs of literal characters.
    Result<Node> parse_alternative()
    {
        // An empty alternative, as in "a|" or "()", comes back as a Sequence with no children. It
        // emits nothing and can match the empty string.
        Node sequence;
        sequence.kind = Node::Kind::Sequence;
        std::optional<Node> only;
        while (!at_end() && peek() != '|' && peek() != ')') {
            auto term = parse_term();
            if (!term)
                return term;
            if (!only && sequence.children.empty()) {
                only = std::move(*term);
                continue;
            }
            if (only) {
                // This room is for the pending term plus the new one, with the remaining input as
                // a rough guide, capped at 8. For "ab", after "b" nothing remains, so it reserves
                // 2.
                sequence.children.reserve(std::min<size_t>(m_pattern.size() - m_position + 2, 8));
                sequence.children.push_back(std::move(*only));
                only.reset();
            }
            sequence.children.push_back(std::move(*term));
        }
        if (only)
            return std::move(*only);
        return sequence;
    }

    Result<Node> parse_term()
    {
        Node node;
        auto const c = peek();
        if (c == '^' || c == '$') {
            ++m_position;
            node.kind = Node::Kind::Assertion;
            node.assertion = c == '^' ? Op::AssertStart : Op::AssertEnd;
            return refuse_quantifier(std::move(node));
        }
        // \b and \B are assertions only here. Inside a class, \b is read as backspace by
        // parse_class_set_operand.
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            node.kind = Node::Kind::Assertion;
            node.assertion = peek(1) == 'b' ? Op::WordBoundary : Op::NotWordBoundary;
            m_position += 2;
            return refuse_quantifier(std::move(node));
        }
        if (next_is(U"(?=") || next_is(U"(?!") || next_is(U"(?<=") || next_is(U"(?<!"))
            return parse_look();

        // This is taken before the atom is parsed, so groups opened inside the atom fall in
        // [first_capture, capture_end).
        size_t const first_capture = m_group_count + 1;
        auto atom = parse_atom();
        if (!atom)
            return atom;
        return parse_quantifier(std::move(*atom), first_capture);
    }

    Result<Node> refuse_quantifier(Node node)
    {
        // Assertions and look-arounds take no quantifier, so "^*" and "(?=a)+" are refused.
        if (!at_end() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{'))
            return fail("nothing to repeat");
        return node;
    }

    Result<Node> parse_look()
    {
        Node node;
        node.kind = Node::Kind::Look;
        // The prefix is "(?=", "(?!", "(?<=" or "(?<!", so a look-behind's negation sits one code
        // point further on and its prefix is four long.
        bool const behind = peek(2) == '<';
        bool const negated = peek(behind ? 3 : 2) == '!';
        node.look = behind ? (negated ? LookKind::NotBehind : LookKind::Behind)
                           : (negated ? LookKind::NotAhead : LookKind::Ahead);
        m_position += behind ? 4 : 3;
        size_t const groups_before = m_group_count;
        auto body = parse_disjunction();
        if (!body)
            return body;
        if (!consume(')'))
            return fail("unterminated group");
        // Any group numbered while the body was parsed means a capture inside the look-around.
        if (m_group_count != groups_before)
            return fail("capturing groups inside look-arounds are not supported");
        node.children.push_back(std::move(*body));
        return refuse_quantifier(std::move(node));
    }

    Result<Node> parse_atom()
    {
        auto const c = peek();
        switch (c) {
        case '.':
            ++m_position;
            // "." is every character except the four line terminators, taken in the same universe
            // as other complements.
            return set_node(line_terminators().complemented(universe()));
        case '[':
            return parse_class();
        case '\\':
            return parse_atom_escape();
        case '(':
            return parse_group();
        case '*':
        case '+':
        case '?':
        case '{':
            return fail("nothing to repeat");
        case ')':
        case ']':
        case '}':
        case '|':
            return fail("lone syntax character");
        // Any other code point, "]" and "}" aside, is a literal.
        default:
            ++m_position;
            return character_node(c);
        }
    }

    Result<Node> parse_group()
    {
        Node node;
        node.kind = Node::Kind::Group;
        if (next_is(U"(?:")) {
            m_position += 3;
        } else if (next_is(U"(?<")) {
            // Look-behinds also start with "(?<", but parse_term has already taken them, so only
            // named groups reach this point.
            return fail("named groups are not supported");
        } else if (next_is(U"(?")) {
            return fail("inline modifiers are not supported");
        } else {
            ++m_position;
            // The index is taken before the body is parsed, so outer groups number before inner
            // ones: in "((a))" the outer group is 1.
            node.capture = ++m_group_count;
        }
        auto body = parse_disjunction();
        if (!body)
            return body;
        if (!consume(')'))
            return fail("unterminated group");
        node.children.push_back(std::move(*body));
        return node;
    }

    std::optional<uint32_t> parse_decimal()
    {
        if (!is_decimal_digit(peek()))
            return std::nullopt;
        uint64_t value = 0;
        while (is_decimal_digit(peek())) {
            // Saturates one above the limit, so a huge count such as "{99999999999}" still fails
            // the size check below instead of wrapping.
            value = std::min<uint64_t>(value * 10 + (peek() - '0'), uint64_t(MAX_REPETITION_COUNT) + 1);
            ++m_position;
        }
        return static_cast<uint32_t>(value);
    }

    Result<Node> parse_quantifier(Node atom, size_t first_capture)
    {
        Node node;
        node.kind = Node::Kind::Repeat;
        switch (peek()) {
        case '*':
            ++m_position;
            node.min = 0;
            break;
        case '+':
            ++m_position;
            node.min = 1;
            break;
        case '?':
            ++m_position;
            node.min = 0;
            node.max = 1;
            break;
        // "{n}" sets both bounds to n. "{n,}" leaves max unset because parse_decimal finds no
        // digits. "{,n}" and a brace with no digits are refused.
        case '{': {
            ++m_position;
            auto const min = parse_decimal();
            if (!min)
                return fail("incomplete quantifier");
            node.min = *min;
            node.max = *min;
            if (consume(',')) {
                node.max = parse_decimal();
                // Order is checked before size, so "{5,3}" reports the order.
                if (node.max && *node.max < node.min)
                    return fail("numbers out of order in quantifier");
            }
            if (!consume('}'))
                return fail("incomplete quantifier");
            if (node.min > MAX_REPETITION_COUNT || (node.max && *node.max > MAX_REPETITION_COUNT))
                return fail("repetition count too large");
            break;
        }
        default:
            return atom;
        }
        // A trailing "?" makes the repetition lazy, as in "a*?".
        node.greedy = !consume('?');
        node.first_capture = first_capture;
        // This is one past the last group opened inside the atom, closing the range begun in
        // parse_term.
        node.capture_end = m_group_count + 1;
        node.children.push_back(std::move(atom));
        return node;
    }

    Result<Node> parse_atom_escape()
    {
        ++m_position;
        if (at_end())
            return fail("\\ at end of pattern");
        auto const c = peek();
        // Decimal escapes other than \0 would be back-references. \0 itself is handled in
        // parse_character_escape.
        if (c >= '1' && c <= '9')
            return fail("back-references are not supported");
        if (c == 'k')
            return fail("invalid named reference");
        // Class escapes are tried first. They consume nothing when the escape is some other kind,
        // which leaves the cursor on the escaped letter for parse_character_escape.
        auto class_escape = parse_character_class_escape();
        if (!class_escape)
            return std::unexpected(class_escape.error());
        if (*class_escape)
            return set_node(std::move(**class_escape));
        auto const escaped = parse_character_escape();
        if (!escaped)
            return std::unexpected(escaped.error());
        return character_node(*escaped);
    }

    // \d \D \s \S \w \W at the current position (past the backslash); nothing if it is
    // another escape.
    Result<std::optional<CharacterSet>> parse_character_class_escape()
    {
        auto const c = peek();
        std::optional<CharacterSet> set;
        switch (c) {
        case 'd':
        case 'D':
            set = folded(digit_characters());
            break;
        case 's':
        case 'S':
            set = folded(white_space_characters());
            break;
        case 'w':
        case 'W':
            set = folded(word_characters());
            break;
        case 'p':
        case 'P':
            return fail("property escapes are not supported");
        default:
            return std::optional<CharacterSet> {};
        }
        ++m_position;
        // The fold happens before the complement, so "\W" with case ignored is the fixed points
        // minus the folded word characters.
        if (c == 'D' || c == 'S' || c == 'W')
            set = set->complemented(universe());
        return set;
    }

    Result<char32_t> parse_hex_digits(size_t count)
    {
        uint32_t value = 0;
        // Exactly count digits are needed. peek yields 0 at the end, which is not a hex digit, so
        // a short escape fails.
        for (size_t i = 0; i < count; ++i) {
            auto const digit = hex_value(peek());
            if (!digit)
                return fail("invalid escape");
            value = value * 16 + *digit;
            ++m_position;
        }
        return value;
    }

    // A character escape at the current position (past the backslash), as the unicode
    // flags allow them: identity escapes only for syntax characters and "/".
    Result<char32_t> parse_character_escape()
    {
        auto const c = peek();
        ++m_position;
        switch (c) {
        case 'f':
            return U'\f';
        case 'n':
            return U'\n';
        case 'r':
            return U'\r';
        case 't':
            return U'\t';
        case 'v':
            return U'\v';
        case 'c': {
            auto const letter = peek();
            if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')))
                return fail("invalid control escape");
            ++m_position;
            // Keeps the low five bits: "J" (74) and "j" (106) both give 10, a line feed.
            return letter % 32;
        }
        case '0':
            // "\0" followed by a digit would be an octal-style escape, which the unicode flags
            // forbid.
            if (is_decimal_digit(peek()))
                return fail("invalid decimal escape");
            return U'\0';
        case 'x':
            return parse_hex_digits(2);
        case 'u':
            return parse_unicode_escape();
        default:
            if (is_syntax_character(c) || c == '/')
                return c;
            return fail("invalid escape");
        }
    }

    Result<char32_t> parse_unicode_escape()
    {
        if (consume('{')) {
            uint32_t value = 0;
            size_t digits = 0;
            while (auto const digit = hex_value(peek())) {
                value = std::min<uint32_t>(value * 16 + *digit, MAX_CODE_POINT + 1);
                ++m_position;
                ++digits;
            }
            if (digits == 0 || value > MAX_CODE_POINT || !consume('}'))
                return fail("invalid unicode escape");
            return value;
        }
        auto const unit = parse_hex_digits(4);
        if (!unit)
            return unit;
        // A surrogate pair spelled as two escapes stands for one code point.
        if (is_lead_surrogate(*unit) && next_is(U"\\u")) {
            auto const saved = m_position;
            m_position += 2;
            auto const trail = parse_hex_digits(4);
            if (trail && is_trail_surrogate(*trail))
                return 0x10000 + ((*unit - 0xD800) << 10) + (*trail - 0xDC00);
            m_position = saved;
        }
        return unit;
    }

    // A class in unicode-sets syntax: a union of characters, ranges and nested classes, or an
    // intersection ("&&") or subtraction ("--") of operands.
    Result<Node> parse_class()
    {
        auto set = parse_class_contents();
        if (!set)
            return std::unexpected(set.error());
        return set_node(std::move(*set));
    }

    Result<CharacterSet> parse_class_contents()
    {
        // Nested classes recurse through here, so the same depth limit bounds "[[[…".
        if (++m_depth > MAX_NESTING_DEPTH)
            return fail("nesting too deep");
        // Skips the "[" that the caller found.
        ++m_position;
        bool const negated = consume('^');
        CharacterSet set;
        // "[]" is the empty set, which matches nothing. "[^]" is its complement, every character
        // of the universe.
        if (!consume(']')) {
            auto expression = parse_class_set_expression();
            if (!expression)
                return expression;
            set = std::move(*expression);
        }
        --m_depth;
        // Negation applies after any set operation, so "[^a--b]" is the complement of the
        // difference.
        return negated ? set.complemented(universe()) : set;
    }

    Result<CharacterSet> parse_class_set_expression()
    {
        auto first = parse_class_set_operand();
        if (!first)
            return std::unexpected(first.error());
        auto set = std::move(first->set);

        // In operator mode, all operators must be the same and each operand is a single operand,
        // with no ranges. In "[a&&b--c]" the loop stops at "--" and the closing "]" is missing,
        // which reports an invalid set operation.
        if (next_is(U"&&") || next_is(U"--")) {
            bool const intersection = peek() == '&';
            std::u32string_view const op = intersection ? U"&&" : U"--";
            while (next_is(op)) {
                m_position += 2;
                // A third "&" after "&&" is refused.
                if (intersection && peek() == '&')
                    return fail("invalid set operation");
                auto operand = parse_class_set_operand();
                if (!operand)
                    return std::unexpected(operand.error());
                set = intersection ? set.intersected(operand->set) : set.subtracted(operand->set);
            }
            if (!consume(']'))
                return fail("invalid set operation");
            return set;
        }

        // range_start holds the previous operand while that operand was a single character, so
        // only it may begin a range.
        std::optional<char32_t> range_start = first->character;
        while (!consume(']')) {
            if (at_end())
                return fail("unterminated character class");
            // "-" followed by "-" is the subtraction operator, refused below in union mode. A
            // trailing "-", as in "[a-]", reads "]" as the range end, and that is refused as an
            // invalid character.
            if (peek() == '-' && peek(1) != '-') {
                // A range between two single characters.
                if (!range_start)
                    return fail("invalid character class range");
                ++m_position;
                auto end = parse_class_set_operand();
                if (!end)
                    return std::unexpected(end.error());
                if (!end->character)
                    return fail("invalid character class range");
                // Bounds are compared unfolded, then the whole range is folded. Clearing
                // range_start makes "[a-c-e]" fail.
                if (*end->character < *range_start)
                    return fail("range out of order in character class");
                set.add(folded(CharacterSet::of(*range_start, *end->character)));
                range_start.reset();
                continue;
            }
            // Mixing a union with "&&" or "--" at the same level is refused, as in "[ab&&c]".
            if (next_is(U"&&") || next_is(U"--"))
                return fail("invalid set operation");
            auto operand = parse_class_set_operand();
            if (!operand)
                return std::unexpected(operand.error());
            set.add(operand->set);
            range_start = operand->character;
        }
        return set;
    }

    struct ClassOperand {
        CharacterSet set;
        // Set when the operand is one character, which may start a range.
        std::optional<char32_t> character;
    };

    // Returns a nested class, a class escape, a character escape, or a literal, each with its
    // folded set.
    Result<ClassOperand> parse_class_set_operand()
    {
        if (at_end())
            return fail("unterminated character class");
        auto const c = peek();
        if (c == '[') {
            auto nested = parse_class_contents();
            if (!nested)
                return std::unexpected(nested.error());
            return ClassOperand { std::move(*nested), std::nullopt };
        }
        if (c == '\\') {
            ++m_position;
            if (at_end())
                return fail("\\ at end of pattern");
            if (peek() == 'q')
                return fail("string literals in classes are not supported");
            auto class_escape = parse_character_class_escape();
            if (!class_escape)
                return std::unexpected(class_escape.error());
            if (*class_escape)
                return ClassOperand { std::move(**class_escape), std::nullopt };
            auto const escaped = peek();
            // These escapes are valid only inside a class. \b here stands for backspace, U+0008.
            if (escaped == 'b' || std::u32string_view(U"&-!#%,:;<=>@`~").find(escaped) != std::u32string_view::npos) {
                ++m_position;
                return character_operand(escaped == 'b' ? U'\b' : escaped);
            }
            auto const character = parse_character_escape();
            if (!character)
                return std::unexpected(character.error());
            return character_operand(*character);
        }
        static constexpr std::u32string_view RESERVED_DOUBLE_PUNCTUATORS = U"&!#$%*+,.:;<=>?@^`~";
        // A doubled reserved punctuator such as "!!" is refused. A single one is a literal.
        if (peek(1) == c && RESERVED_DOUBLE_PUNCTUATORS.find(c) != std::u32string_view::npos)
            return fail("invalid set operation");
        // These must be escaped inside a class, so "[-a]" is refused and "[\-a]" is accepted.
        if (std::u32string_view(U"()[]{}/-|").find(c) != std::u32string_view::npos)
            return fail("invalid character in character class");
        ++m_position;
        return character_operand(c);
    }

    ClassOperand character_operand(char32_t c) const
    {
        // The set is folded, but the raw character is kept so a range is bounded by what was
        // written and folded as a whole.
        return ClassOperand { folded(CharacterSet::of(c, c)), c };
    }

    std::u32string_view m_pattern;
    IgnoreCase m_ignore_case;
    size_t m_position = 0;
    size_t m_depth = 0;
    size_t m_group_count = 0;
};

// Appends instructions of op, x and y to program.code, where pc() is the index of the next one.
// Look-around bodies are deferred: m_pending_looks pairs each Look instruction with a pointer into
// the Node tree, so the tree must outlive emit_program.
class Emitter {
public:
    explicit Emitter(Program& program)
        : m_program(program)
    {
    }

    Result<void> emit_program(Node const& root)
    {
        // Slots 0 and 1 hold the start and end of the whole match, and group k uses 2k and 2k+1.
        add(Op::Save, 0);
        if (auto result = emit(root); !result)
            return result;
        add(Op::Save, 1);
        add(Op::Match);
        // Look-around bodies follow the main program, each ending in its own Match.
        for (size_t i = 0; i < m_pending_looks.size(); ++i) {
            auto const [look_pc, body] = m_pending_looks[i];
            // The Look instruction's x is patched to where its body begins.
            m_program.code[look_pc].x = pc();
            if (auto result = emit(*body); !result)
                return result;
            add(Op::Match);
        }
        if (m_program.code.size() > MAX_PROGRAM_SIZE)
            return failure("invalid regular expression: regular expression too large");
        return {};
    }

private:
    uint32_t pc() const { return static_cast<uint32_t>(m_program.code.size()); }

    uint32_t add(Op op, uint32_t x = 0, uint32_t y = 0)
    {
        m_program.code.push_back({ op, x, y });
        return pc() - 1;
    }

    Result<void> emit(Node const& node)
    {
        // Each recursive emit checks the size, so "(a{1000}){1000}" fails after about a hundred
        // unrolled passes instead of building all of them.
        if (m_program.code.size() > MAX_PROGRAM_SIZE)
            return failure("invalid regular expression: regular expression too large");
        switch (node.kind) {
        case Node::Kind::Empty:
            return {};
        case Node::Kind::Character:
            add(Op::Char, node.character);
            return {};
        case Node::Kind::Set:
            emit_set(node.set);
            return {};
        case Node::Kind::Sequence:
            for (auto const& child : node.children) {
                if (auto result = emit(child); !result)
                    return result;
            }
            return {};
        case Node::Kind::Alternation:
            return emit_alternation(node);
        case Node::Kind::Group:
            if (node.capture != 0)
                add(Op::Save, static_cast<uint32_t>(2 * node.capture));
            if (auto result = emit(node.children.front()); !result)
                return result;
            if (node.capture != 0)
                add(Op::Save, static_cast<uint32_t>(2 * node.capture + 1));
            return {};
        case Node::Kind::Repeat:
            return emit_repeat(node);
        case Node::Kind::Assertion:
            add(node.assertion);
            return {};
        case Node::Kind::Look:
            // y carries the look kind, and x stays 0 until emit_program places the body.
            m_pending_looks.emplace_back(add(Op::Look, 0, static_cast<uint32_t>(node.look)), &node.children.front());
            return {};
        }
        return {};
    }

    void emit_set(CharacterSet const& set)
    {
        auto const& ranges = set.ranges();
        // A set of exactly one character becomes a Char, which needs no entry in program.sets.
        if (ranges.size() == 1 && ranges.front().first == ranges.front().second) {
            add(Op::Char, ranges.front().first);
            return;
        }
        m_program.sets.push_back(set);
        add(Op::Set, static_cast<uint32_t>(m_program.sets.size() - 1));
    }

    // "a|b|c" emits Split(1,3) a Jump, Split(4,6) b Jump, then c. Both jumps are then patched to
    // 7. Each split prefers its x, the earlier alternative.
    Result<void> emit_alternation(Node const& node)
    {
        std::vector<uint32_t> jumps_to_end;
        for (size_t i = 0; i < node.children.size(); ++i) {
            bool const last = i + 1 == node.children.size();
            uint32_t split = 0;
            if (!last)
                split = add(Op::Split, pc() + 1);
            if (auto result = emit(node.children[i]); !result)
                return result;
            if (!last) {
                jumps_to_end.push_back(add(Op::Jump));
                m_program.code[split].y = pc();
            }
        }
        for (auto const jump : jumps_to_end)
            m_program.code[jump].x = pc();
        return {};
    }

    // One pass through the repeated atom. Its captures start unset on every pass, so a
    // group that took no part in the last pass reports nothing. A pass beyond the minimum
    // that matches the empty string fails, so that it cannot hide the captures before it.
    Result<void> emit_iteration(Node const& node, bool optional_pass)
    {
        // Only optional passes whose atom can match empty pay for the check. The extra slot
        // numbers lie above the 2*(groups+1) capture slots set in compile.
        bool const check_progress = optional_pass && can_match_empty(node.children.front());
        auto const progress_slot = static_cast<uint32_t>(m_program.slot_count);
        if (check_progress) {
            ++m_program.slot_count;
            add(Op::Save, progress_slot);
        }
        if (node.capture_end > node.first_capture)
            add(Op::Reset, static_cast<uint32_t>(2 * node.first_capture), static_cast<uint32_t>(2 * node.capture_end - 1));
        if (auto result = emit(node.children.front()); !result)
            return result;
        if (check_progress)
            add(Op::CheckProgress, progress_slot);
        return {};
    }

    // Assertions and look-arounds consume nothing, so they count as able to match empty. A false
    // answer only skips the progress check.
    static bool can_match_empty(Node const& node)
    {
        switch (node.kind) {
        case Node::Kind::Character:
        case Node::Kind::Set:
            return false;
        case Node::Kind::Sequence:
            return std::ranges::all_of(node.children, can_match_empty);
        case Node::Kind::Alternation:
            return std::ranges::any_of(node.children, can_match_empty);
        case Node::Kind::Group:
            return can_match_empty(node.children.front());
        case Node::Kind::Repeat:
            return node.min == 0 || can_match_empty(node.children.front());
        case Node::Kind::Empty:
        case Node::Kind::Assertion:
        case Node::Kind::Look:
            return true;
        }
        return true;
    }

    Result<void> emit_repeat(Node const& node)
    {
        // The minimum is unrolled into separate copies. This is why MAX_PROGRAM_SIZE matters for
        // large counts.
        for (uint32_t i = 0; i < node.min; ++i) {
            if (auto result = emit_iteration(node, false); !result)
                return result;
        }
        // Unbounded: loop: Split, one pass, Jump loop. The split is set once the end is known. For
        // "a*" this gives Split(1,3), Char a, Jump 0.
        if (!node.max) {
            auto const loop = add(Op::Split);
            if (auto result = emit_iteration(node, true); !result)
                return result;
            add(Op::Jump, loop);
            set_split(loop, node.greedy);
            return {};
        }
        // Bounded: each optional pass gets its own split, and every split leaves to the same end.
        // For "a{1,3}" this gives a, Split, a, Split, a, so declining one pass skips all the later
        // ones.
        std::vector<uint32_t> splits;
        for (uint32_t i = node.min; i < *node.max; ++i) {
            splits.push_back(add(Op::Split));
            if (auto result = emit_iteration(node, true); !result)
                return result;
        }
        for (auto const split : splits)
            set_split(split, node.greedy);
        return {};
    }

    // Points a split at the next instruction (taking another pass) and at the current end
    // (leaving), preferring the first when greedy.
    void set_split(uint32_t split, bool greedy)
    {
        auto& instruction = m_program.code[split];
        instruction.x = greedy ? split + 1 : pc();
        instruction.y = greedy ? pc() : split + 1;
    }

    Program& m_program;
    std::vector<std::pair<uint32_t, Node const*>> m_pending_looks;
};

}

// Parsing must finish before the Program is built, since group_count fixes slot_count and the
// emitter adds progress slots above it.
Result<Program> compile(std::u32string_view pattern, IgnoreCase ignore_case)
{
    Parser parser(pattern, ignore_case);
    auto root = parser.parse();
    if (!root)
        return std::unexpected(root.error());
    Program program;
    // Most expressions take about one instruction a character; counted repetitions grow on.
    program.code.reserve(pattern.size() + 4);
    program.group_count = parser.group_count();
    program.slot_count = 2 * (program.group_count + 1);
    program.ignore_case = ignore_case;
    Emitter emitter(program);
    if (auto result = emitter.emit_program(*root); !result)
        return std::unexpected(result.error());
    // Index 0 is always Save 0, and emit_program adds at least three instructions. So code[1] is
    // AssertStart only when the whole expression begins with "^" outside any alternation: "^a" is
    // anchored, "^a|b" is not.
    program.anchored = program.code[1].op == Op::AssertStart;
    return program;
}

}
