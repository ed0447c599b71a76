#include "web/RegExp.h"

#include <algorithm>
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

void CharacterSet::add(char32_t first, char32_t last)
{
    auto const position = std::ranges::lower_bound(m_ranges, std::pair { first, first });
    m_ranges.insert(position, { first, last });
    merge_sorted_ranges();
}

// Many at once are merged once: one by one, a set as wide as a negated class grew in
// time with the square of its ranges.
void CharacterSet::add(CharacterSet const& other)
{
    m_ranges.insert(m_ranges.end(), other.m_ranges.begin(), other.m_ranges.end());
    std::ranges::sort(m_ranges);
    merge_sorted_ranges();
}

void CharacterSet::add_code_points(std::vector<char32_t> code_points)
{
    std::ranges::sort(code_points);
    for (char32_t const c : code_points) {
        if (!m_ranges.empty() && m_ranges.back().first <= c && c <= m_ranges.back().second + 1)
            m_ranges.back().second = std::max(m_ranges.back().second, c);
        else
            m_ranges.emplace_back(c, c);
    }
    std::ranges::sort(m_ranges);
    merge_sorted_ranges();
}

void CharacterSet::merge_sorted_ranges()
{
    std::vector<std::pair<char32_t, char32_t>> merged;
    merged.reserve(m_ranges.size());
    for (auto const& range : m_ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    m_ranges = std::move(merged);
}

CharacterSet CharacterSet::intersected(CharacterSet const& other) const
{
    CharacterSet result;
    size_t i = 0;
    size_t j = 0;
    while (i < m_ranges.size() && j < other.m_ranges.size()) {
        auto const first = std::max(m_ranges[i].first, other.m_ranges[j].first);
        auto const last = std::min(m_ranges[i].second, other.m_ranges[j].second);
        if (first <= last)
            result.m_ranges.emplace_back(first, last);
        if (m_ranges[i].second < other.m_ranges[j].second)
            ++i;
        else
            ++j;
    }
    return result;
}

CharacterSet CharacterSet::subtracted(CharacterSet const& other) const
{
    CharacterSet gaps;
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
    // Every code point whose folding is another code point.
    std::vector<char32_t> folding;
};

CaseFoldTables const& case_fold_tables()
{
    static CaseFoldTables const s_tables = [] {
        CaseFoldTables tables;
        std::optional<char32_t> run_start;
        for (char32_t c = 0; c <= MAX_CODE_POINT; ++c) {
            bool const fixed = simple_case_fold(c) == c;
            if (fixed && !run_start)
                run_start = c;
            if (!fixed) {
                tables.folding.push_back(c);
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
    auto const& tables = case_fold_tables();
    auto result = set.intersected(tables.fixed_points);
    // Only the folding code points inside the set's ranges: a single character looks at a
    // handful, not at every folding code point there is.
    std::vector<char32_t> folded;
    for (auto const& [first, last] : set.ranges()) {
        auto const end = std::ranges::upper_bound(tables.folding, last);
        for (auto it = std::ranges::lower_bound(tables.folding, first); it != end; ++it)
            folded.push_back(simple_case_fold(*it));
    }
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
class ThreadList {
public:
    ThreadList(size_t code_size, size_t slot_count)
        : m_sparse(code_size)
        , m_slots(code_size * slot_count)
        , m_slot_count(slot_count)
    {
        m_dense.reserve(code_size);
    }

    bool contains(uint32_t pc) const { return m_sparse[pc] < m_dense.size() && m_dense[m_sparse[pc]] == pc; }
    void insert(uint32_t pc)
    {
        m_sparse[pc] = static_cast<uint32_t>(m_dense.size());
        m_dense.push_back(pc);
    }
    void clear() { m_dense.clear(); }
    bool empty() const { return m_dense.empty(); }
    std::vector<uint32_t> const& pcs() const { return m_dense; }
    int* slots(uint32_t pc) { return m_slots.data() + size_t(pc) * m_slot_count; }

private:
    std::vector<uint32_t> m_dense;
    std::vector<uint32_t> m_sparse;
    std::vector<int> m_slots;
    size_t m_slot_count;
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
        ThreadList current(code_size, run.slot_count);
        ThreadList next(code_size, run.slot_count);
        std::vector<int> work(run.slot_count, -1);
        std::vector<Frame> stack;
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
