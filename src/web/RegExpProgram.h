#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Result.h"
#include "web/RegExp.h"

// The compiled form of a RegExp: code for a thread-list (Pike) machine. Shared by the
// compiler and the matcher only.
namespace kesto::web::regexp {

constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

// A set of code points as sorted, disjoint, non-adjacent closed ranges.
class CharacterSet {
public:
    CharacterSet() = default;
    static CharacterSet of(char32_t first, char32_t last);

    void add(char32_t first, char32_t last);
    void add(CharacterSet const&);
    // Each code point of the list, in any order, repeats allowed.
    void add_code_points(std::vector<char32_t> code_points);
    CharacterSet intersected(CharacterSet const&) const;
    CharacterSet subtracted(CharacterSet const&) const;
    // Everything of `universe` that is not in this set.
    CharacterSet complemented(CharacterSet const& universe) const;
    bool contains(char32_t) const;
    std::vector<std::pair<char32_t, char32_t>> const& ranges() const { return m_ranges; }

private:
    // Merges the ranges, in order, that overlap or touch.
    void merge_sorted_ranges();

    std::vector<std::pair<char32_t, char32_t>> m_ranges;
};

// Simple case folding, the "Canonicalize" of case-insensitive matching with the unicode flags.
char32_t simple_case_fold(char32_t);

// The set of every code point that is its own simple case folding: the characters a
// case-insensitive class is made of.
CharacterSet const& case_fold_fixed_points();

// A set mapped through simple case folding.
CharacterSet case_folded(CharacterSet const&);

enum class Op : uint8_t {
    Char,        // consume code point x
    Set,         // consume a code point of sets[x]
    Split,       // go on at x, and with lower priority at y
    Jump,        // go on at x
    Save,        // capture slot x takes the current position
    Reset,       // capture slots x through y become unset
    CheckProgress, // fails unless the input moved on since slot x was saved
    AssertStart, // at the start of the input
    AssertEnd,   // at the end of the input
    WordBoundary,
    NotWordBoundary,
    Look,        // the look-around whose body starts at x holds; y is a LookKind
    Match,
};

enum class LookKind : uint32_t {
    Ahead,
    NotAhead,
    Behind,
    NotBehind,
};

struct Instruction {
    Op op;
    uint32_t x = 0;
    uint32_t y = 0;
};

struct Program {
    std::vector<Instruction> code;
    std::vector<CharacterSet> sets;
    // Capturing groups, the whole match not counted.
    size_t group_count = 0;
    // Slots a thread carries: two per group, the whole match first, then one per optional
    // pass of a repetition whose atom can match the empty string.
    size_t slot_count = 0;
    // The expression starts with "^": a match can only start at the beginning.
    bool anchored = false;
    IgnoreCase ignore_case = IgnoreCase::No;
};

Result<Program> compile(std::u32string_view pattern, IgnoreCase);

}
