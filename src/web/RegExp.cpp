#include "web/RegExp.h"

#include <algorithm>
#include <span>
#include <unicode/uchar.h>

#include "base/Utf.h"
#include "web/RegExpProgram.h"

namespace kesto::web {

namespace regexp {

CharacterSet CharacterSet::of(char32_t first, char32_t last)
{
    CharacterSet set;
    set.m_ranges.emplace_back(first, last);
    return set;
}

// In place, with a binary search for the ranges it overlaps or touches: sets are built one
// range at a time while a class is read.
void CharacterSet::add(char32_t first, char32_t last)
{
    auto const begin = std::ranges::lower_bound(m_ranges, first, {}, [](auto const& range) { return range.second + 1; });
    auto const end = std::upper_bound(begin, m_ranges.end(), last, [](char32_t value, auto const& range) { return value + 1 < range.first; });
    if (begin == end) {
        m_ranges.insert(begin, { first, last });
        return;
    }
    begin->first = std::min(begin->first, first);
    begin->second = std::max(std::prev(end)->second, last);
    m_ranges.erase(std::next(begin), end);
}

// Many at once are merged once, in one pass over both sorted lists: one by one, a set as
// wide as a negated class grew in time with the square of its ranges.
void CharacterSet::add(CharacterSet const& other)
{
    if (m_ranges.empty()) {
        m_ranges = other.m_ranges;
        return;
    }
    if (other.m_ranges.size() == 1) {
        add(other.m_ranges.front().first, other.m_ranges.front().second);
        return;
    }
    std::vector<std::pair<char32_t, char32_t>> both;
    both.reserve(m_ranges.size() + other.m_ranges.size());
    std::ranges::merge(m_ranges, other.m_ranges, std::back_inserter(both));
    m_ranges = std::move(both);
    merge_sorted_ranges();
}

void CharacterSet::add_code_points(std::vector<char32_t> code_points)
{
    std::ranges::sort(code_points);
    CharacterSet runs;
    for (char32_t const c : code_points) {
        if (!runs.m_ranges.empty() && c <= runs.m_ranges.back().second + 1)
            runs.m_ranges.back().second = std::max(runs.m_ranges.back().second, c);
        else
            runs.m_ranges.emplace_back(c, c);
    }
    add(runs);
}

void CharacterSet::merge_sorted_ranges()
{
    if (m_ranges.empty())
        return;
    auto merged = m_ranges.begin();
    for (auto range = std::next(m_ranges.begin()); range != m_ranges.end(); ++range) {
        if (range->first <= merged->second + 1)
            merged->second = std::max(merged->second, range->second);
        else
            *++merged = *range;
    }
    m_ranges.erase(std::next(merged), m_ranges.end());
}

// For each range of the smaller set, the ranges of the larger one it overlaps are found by
// binary search and copied at once, clipped at both ends: a case-insensitive class meets
// the table of a thousand ranges of fixed points at every compile, and most such sets have
// one or two ranges.
CharacterSet CharacterSet::intersected(CharacterSet const& other) const
{
    auto const& smaller = m_ranges.size() <= other.m_ranges.size() ? m_ranges : other.m_ranges;
    auto const& larger = m_ranges.size() <= other.m_ranges.size() ? other.m_ranges : m_ranges;
    CharacterSet result;
    auto from = larger.begin();
    for (auto const& [first, last] : smaller) {
        from = std::lower_bound(from, larger.end(), first, [](auto const& range, char32_t value) { return range.second < value; });
        auto const to = std::upper_bound(from, larger.end(), last, [](char32_t value, auto const& range) { return value < range.first; });
        if (from == to)
            continue;
        auto const start = result.m_ranges.size();
        result.m_ranges.insert(result.m_ranges.end(), from, to);
        result.m_ranges[start].first = std::max(result.m_ranges[start].first, first);
        result.m_ranges.back().second = std::min(result.m_ranges.back().second, last);
        from = std::prev(to);
    }
    return result;
}

CharacterSet CharacterSet::subtracted(CharacterSet const& other) const
{
    CharacterSet gaps;
    gaps.m_ranges.reserve(other.m_ranges.size() + 1);
    char32_t next = 0;
    for (auto const& [first, last] : other.m_ranges) {
        if (first > next)
            gaps.m_ranges.emplace_back(next, first - 1);
        next = last + 1;
    }
    if (next <= MAX_CODE_POINT)
        gaps.m_ranges.emplace_back(next, MAX_CODE_POINT);
    return intersected(gaps);
}

CharacterSet CharacterSet::complemented(CharacterSet const& universe) const
{
    return universe.subtracted(*this);
}

bool CharacterSet::contains(char32_t c) const
{
    auto const after = std::ranges::upper_bound(m_ranges, c, {}, &std::pair<char32_t, char32_t>::first);
    return after != m_ranges.begin() && std::prev(after)->second >= c;
}

char32_t simple_case_fold(char32_t c)
{
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

namespace {

struct CaseFoldTables {
    CharacterSet fixed_points;
    // Every code point whose folding is another code point, in order, with its folding.
    std::vector<std::pair<char32_t, char32_t>> folding;
};

CaseFoldTables const& case_fold_tables()
{
    static CaseFoldTables const s_tables = [] {
        CaseFoldTables tables;
        std::optional<char32_t> run_start;
        for (char32_t c = 0; c <= MAX_CODE_POINT; ++c) {
            auto const folded = simple_case_fold(c);
            bool const fixed = folded == c;
            if (fixed && !run_start)
                run_start = c;
            if (!fixed) {
                tables.folding.emplace_back(c, folded);
                if (run_start)
                    tables.fixed_points.add(*run_start, c - 1);
                run_start.reset();
            }
        }
        if (run_start)
            tables.fixed_points.add(*run_start, MAX_CODE_POINT);
        return tables;
    }();
    return s_tables;
}

}

CharacterSet const& case_fold_fixed_points()
{
    return case_fold_tables().fixed_points;
}

CharacterSet case_folded(CharacterSet const& set)
{
    auto const& ranges = set.ranges();
    if (ranges.size() == 1 && ranges.front().first == ranges.front().second) {
        auto const folded = simple_case_fold(ranges.front().first);
        return CharacterSet::of(folded, folded);
    }
    auto const& tables = case_fold_tables();
    auto result = set.intersected(tables.fixed_points);
    // Only the folding code points inside the set's ranges: a single range looks at a
    // handful, not at every folding code point there is.
    std::vector<char32_t> folded;
    for (auto const& [first, last] : ranges) {
        auto const begin = std::ranges::lower_bound(tables.folding, first, {}, &std::pair<char32_t, char32_t>::first);
        auto const end = std::ranges::upper_bound(begin, tables.folding.end(), last, {}, &std::pair<char32_t, char32_t>::first);
        for (auto it = begin; it != end; ++it)
            folded.push_back(it->second);
    }
    if (!folded.empty())
        result.add_code_points(std::move(folded));
    return result;
}

namespace {

bool is_word_character(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A list of threads at one input position, kept in priority order, with at most one thread
// per instruction: a later thread reaching the same instruction at the same position could
// only repeat what the earlier one does.
// Its storage belongs to the run that uses it, so that both lists of a run share two
// allocations.
class ThreadList {
public:
    // `indexes` has room for 2 * code_size entries, `slots` for code_size * slot_count.
    ThreadList(uint32_t* indexes, int* slots, size_t code_size, size_t slot_count)
        : m_dense(indexes)
        , m_sparse(indexes + code_size)
        , m_slots(slots)
        , m_slot_count(slot_count)
    {
    }

    bool contains(uint32_t pc) const { return m_sparse[pc] < m_size && m_dense[m_sparse[pc]] == pc; }
    void insert(uint32_t pc)
    {
        m_sparse[pc] = m_size;
        m_dense[m_size++] = pc;
    }
    void clear() { m_size = 0; }
    bool empty() const { return m_size == 0; }
    std::span<uint32_t const> pcs() const { return { m_dense, m_size }; }
    int* slots(uint32_t pc) { return m_slots + size_t(pc) * m_slot_count; }

private:
    uint32_t* m_dense;
    uint32_t* m_sparse;
    int* m_slots;
    size_t m_slot_count;
    uint32_t m_size = 0;
};

// A pending step of the walk over instructions that consume nothing.
struct Frame {
    uint32_t pc;
    // When set, this frame only restores a capture slot.
    int restore_slot;
    int restore_value;
};

struct Run {
    uint32_t entry = 0;
    // Threads may start at positions first_start through last_start.
    size_t first_start = 0;
    size_t last_start = 0;
    // No code point at or past this position is consumed.
    size_t limit = 0;
    // When set, a match counts only if it ends here.
    std::optional<size_t> must_end_at;
    // Capture slots tracked; none when only the existence of a match matters.
    size_t slot_count = 0;
};

class Machine {
public:
    Machine(Program const& program, std::u32string_view input)
        : m_program(program)
        , m_input(input)
    {
    }

    // The capture slots of the first match by priority (leftmost start first), or nothing.
    std::optional<std::vector<int>> run(Run const& run) const
    {
        auto const code_size = m_program.code.size();
        std::vector<uint32_t> indexes(4 * code_size);
        std::vector<int> thread_slots(2 * code_size * run.slot_count);
        ThreadList current(indexes.data(), thread_slots.data(), code_size, run.slot_count);
        ThreadList next(indexes.data() + 2 * code_size, thread_slots.data() + code_size * run.slot_count, code_size, run.slot_count);
        std::vector<int> work(run.slot_count, -1);
        std::vector<Frame> stack;
        stack.reserve(16);
        std::optional<std::vector<int>> matched;

        for (size_t position = run.first_start;; ++position) {
            if (!matched && position <= run.last_start) {
                std::ranges::fill(work, -1);
                add(current, run, run.entry, position, work, stack);
            }
            if (current.empty() && (matched || position >= run.last_start))
                break;

            next.clear();
            for (auto const pc : current.pcs()) {
                auto const& instruction = m_program.code[pc];
                if (instruction.op == Op::Match) {
                    if (run.must_end_at && *run.must_end_at != position)
                        continue;
                    matched.emplace(current.slots(pc), current.slots(pc) + run.slot_count);
                    if (run.slot_count == 0)
                        return matched;
                    // Threads of lower priority can no longer win.
                    break;
                }
                if (position >= run.limit || !consumes(instruction, m_input[position]))
                    continue;
                std::copy_n(current.slots(pc), run.slot_count, work.begin());
                add(next, run, pc + 1, position + 1, work, stack);
            }
            std::swap(current, next);
            if (position >= run.limit)
                break;
        }
        return matched;
    }

private:
    bool consumes(Instruction const& instruction, char32_t c) const
    {
        if (instruction.op == Op::Char)
            return c == instruction.x;
        if (instruction.op == Op::Set)
            return m_program.sets[instruction.x].contains(c);
        return false;
    }

    bool at_word_boundary(size_t position) const
    {
        bool const before = position > 0 && is_word_character(m_input[position - 1]);
        bool const after = position < m_input.size() && is_word_character(m_input[position]);
        return before != after;
    }

    bool look_holds(Instruction const& instruction, size_t position) const
    {
        auto const kind = static_cast<LookKind>(instruction.y);
        Run look;
        look.entry = instruction.x;
        if (kind == LookKind::Ahead || kind == LookKind::NotAhead) {
            look.first_start = position;
            look.last_start = position;
            look.limit = m_input.size();
        } else {
            look.first_start = 0;
            look.last_start = position;
            look.limit = position;
            look.must_end_at = position;
        }
        bool const found = run(look).has_value();
        return (kind == LookKind::Ahead || kind == LookKind::Behind) ? found : !found;
    }

    // Follows the instructions that consume nothing from `pc`, depth first in priority order,
    // and records a thread at every instruction that consumes or matches. An explicit stack
    // keeps deep programs off the call stack; capture edits are undone on the way back.
    void add(ThreadList& list, Run const& run, uint32_t pc, size_t position, std::vector<int>& slots, std::vector<Frame>& stack) const
    {
        stack.push_back({ pc, -1, 0 });
        while (!stack.empty()) {
            auto const frame = stack.back();
            stack.pop_back();
            if (frame.restore_slot >= 0) {
                slots[frame.restore_slot] = frame.restore_value;
                continue;
            }
            for (pc = frame.pc; !list.contains(pc);) {
                list.insert(pc);
                auto const& instruction = m_program.code[pc];
                bool keep_going = true;
                switch (instruction.op) {
                case Op::Jump:
                    pc = instruction.x;
                    continue;
                case Op::Split:
                    stack.push_back({ instruction.y, -1, 0 });
                    pc = instruction.x;
                    continue;
                case Op::Save:
                    if (instruction.x < run.slot_count) {
                        stack.push_back({ 0, int(instruction.x), slots[instruction.x] });
                        slots[instruction.x] = int(position);
                    }
                    break;
                case Op::Reset:
                    for (auto slot = instruction.x; slot <= instruction.y && slot < run.slot_count; ++slot) {
                        stack.push_back({ 0, int(slot), slots[slot] });
                        slots[slot] = -1;
                    }
                    break;
                case Op::CheckProgress:
                    keep_going = instruction.x >= run.slot_count || slots[instruction.x] != int(position);
                    break;
                case Op::AssertStart:
                    keep_going = position == 0;
                    break;
                case Op::AssertEnd:
                    keep_going = position == m_input.size();
                    break;
                case Op::WordBoundary:
                    keep_going = at_word_boundary(position);
                    break;
                case Op::NotWordBoundary:
                    keep_going = !at_word_boundary(position);
                    break;
                case Op::Look:
                    keep_going = look_holds(instruction, position);
                    break;
                case Op::Char:
                case Op::Set:
                case Op::Match:
                    std::copy_n(slots.begin(), run.slot_count, list.slots(pc));
                    keep_going = false;
                    break;
                }
                if (!keep_going)
                    break;
                ++pc;
            }
        }
    }

    Program const& m_program;
    std::u32string_view m_input;
};

}

}

RegExp::RegExp(std::shared_ptr<regexp::Program const> program)
    : m_program(std::move(program))
{
}

Result<RegExp> RegExp::create(std::string_view pattern, IgnoreCase ignore_case)
{
    auto program = regexp::compile(utf8_to_code_points(pattern), ignore_case);
    if (!program)
        return std::unexpected(program.error());
    return RegExp(std::make_shared<regexp::Program const>(std::move(*program)));
}

size_t RegExp::group_count() const
{
    return m_program->group_count;
}

namespace {

std::u32string matching_form(regexp::Program const& program, std::u32string code_points)
{
    if (program.ignore_case == IgnoreCase::Yes) {
        for (auto& c : code_points)
            c = regexp::simple_case_fold(c);
    }
    return code_points;
}

}

std::optional<RegExp::Captures> RegExp::exec(std::string_view input) const
{
    auto const code_points = utf8_to_code_points(input);
    auto const subject = matching_form(*m_program, code_points);
    regexp::Run run;
    run.last_start = m_program->anchored ? 0 : subject.size();
    run.limit = subject.size();
    run.slot_count = m_program->slot_count;
    auto const slots = regexp::Machine(*m_program, subject).run(run);
    if (!slots)
        return std::nullopt;

    Captures captures;
    for (size_t group = 0; group <= m_program->group_count; ++group) {
        auto const start = (*slots)[2 * group];
        auto const end = (*slots)[2 * group + 1];
        if (start < 0 || end < start) {
            captures.emplace_back();
            continue;
        }
        std::string text;
        for (auto i = start; i < end; ++i)
            append_utf8(text, code_points[i]);
        captures.emplace_back(std::move(text));
    }
    return captures;
}

bool RegExp::test(std::string_view input) const
{
    auto const subject = matching_form(*m_program, utf8_to_code_points(input));
    regexp::Run run;
    run.last_start = m_program->anchored ? 0 : subject.size();
    run.limit = subject.size();
    return regexp::Machine(*m_program, subject).run(run).has_value();
}

}
