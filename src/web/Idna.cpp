#include "web/Host.h"

#include "base/Utf.h"

#include <algorithm>
#include <memory>
#include <unicode/uidna.h>

namespace kesto::web {

namespace {

// Errors that UTS #46 reports only under CheckHyphens, which the URL standard turns off.
constexpr uint32_t HYPHEN_ERRORS = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
// Errors that UTS #46 reports only under VerifyDnsLength, which only strict parsing asks for.
constexpr uint32_t DNS_LENGTH_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// The IDNA mapping changes of Unicode 15.1 and 16.0: letters whose lower-case forms used
// to be refused are now mapped, a few compatibility ideographs got their mappings, and
// some fillers became ignored (mapped to nothing). Applied ahead of the system's UTS #46
// tables, which may be older; with tables that already have them they change nothing.
struct MappingUpdate {
    char32_t first;
    char32_t last;
    // The mapping of first; the range maps one to one. Zero means ignored.
    char32_t mapped_first;
};

constexpr MappingUpdate MAPPING_UPDATES[] = {
    { 0x04C0, 0x04C0, 0x04CF },
    { 0x10A0, 0x10C5, 0x2D00 },
    { 0x10C7, 0x10C7, 0x2D27 },
    { 0x10CD, 0x10CD, 0x2D2D },
    { 0x115F, 0x1160, 0 },
    { 0x17B4, 0x17B5, 0 },
    { 0x1E9E, 0x1E9E, 0x00DF },
    { 0x2132, 0x2132, 0x214E },
    { 0x2183, 0x2183, 0x2184 },
    { 0x3164, 0x3164, 0 },
    { 0xFFA0, 0xFFA0, 0 },
    { 0x1D173, 0x1D17A, 0 },
    { 0x2F868, 0x2F868, 0x36FC },
    { 0x2F874, 0x2F874, 0x5F53 },
    { 0x2F91F, 0x2F91F, 0x243AB },
    { 0x2F95F, 0x2F95F, 0x7AEE },
    { 0x2F9BF, 0x2F9BF, 0x45D7 },
};

std::string apply_mapping_updates(std::string_view domain)
{
    std::string out;
    out.reserve(domain.size());
    for (char32_t code_point : utf8_to_code_points(domain)) {
        auto const* update = std::ranges::find_if(MAPPING_UPDATES, [&](MappingUpdate const& entry) {
            return code_point >= entry.first && code_point <= entry.last;
        });
        if (update == std::end(MAPPING_UPDATES))
            append_utf8(out, code_point);
        else if (update->mapped_first != 0)
            append_utf8(out, update->mapped_first + (code_point - update->first));
    }
    return out;
}

using Uts46 = std::unique_ptr<UIDNA, decltype(&uidna_close)>;

Uts46 open_uts46(BeStrict be_strict)
{
    uint32_t options = UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
    if (be_strict == BeStrict::Yes)
        options |= UIDNA_USE_STD3_RULES;
    UErrorCode status = U_ZERO_ERROR;
    Uts46 uts46(uidna_openUTS46(options, &status), &uidna_close);
    if (U_FAILURE(status))
        uts46.reset();
    return uts46;
}

// The processors are immutable once opened, so one of each serves every thread.
UIDNA const* uts46_processor(BeStrict be_strict)
{
    static Uts46 const lenient = open_uts46(BeStrict::No);
    static Uts46 const strict = open_uts46(BeStrict::Yes);
    return be_strict == BeStrict::Yes ? strict.get() : lenient.get();
}

bool is_ascii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool starts_with_ace_prefix(std::string_view label)
{
    return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

template<typename Callback>
void for_each_label(std::string_view domain, Callback callback)
{
    size_t start = 0;
    while (true) {
        auto const dot = domain.find('.', start);
        callback(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            return;
        start = dot + 1;
    }
}

std::string ascii_lowercase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

enum class Uts46Operation {
    NameToAscii,
    LabelToUnicode,
};

// Runs one ICU operation; the UTS #46 errors come back in errors.
Result<std::string> run_uts46(UIDNA const* uts46, Uts46Operation operation, std::string_view input, uint32_t& errors)
{
    auto const function = operation == Uts46Operation::NameToAscii ? uidna_nameToASCII_UTF8 : uidna_labelToUnicodeUTF8;
    std::string out(input.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t const length = function(uts46, input.data(), static_cast<int32_t>(input.size()), out.data(),
            static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(length));
            continue;
        }
        if (U_FAILURE(status))
            break;
        out.resize(static_cast<size_t>(length));
        errors = info.errors;
        return out;
    }
    return failure("invalid domain");
}

// Without CheckHyphens, UTS #46 still refuses a label that reads "xn--" once decoded,
// which the hyphen errors that are ignored here would otherwise have caught.
bool has_label_decoding_to_ace_prefix(UIDNA const* uts46, std::string_view ascii_domain)
{
    bool found = false;
    for_each_label(ascii_domain, [&](std::string_view label) {
        if (found || !starts_with_ace_prefix(label))
            return;
        uint32_t errors = 0;
        auto decoded = run_uts46(uts46, Uts46Operation::LabelToUnicode, label, errors);
        found = !decoded || starts_with_ace_prefix(*decoded);
    });
    return found;
}

}

Result<std::string> domain_to_ascii(std::string_view domain, BeStrict be_strict)
{
    // Plain ASCII names need no Unicode processing at all, only lower-casing.
    bool needs_processing = be_strict == BeStrict::Yes || !is_ascii(domain);
    for_each_label(domain, [&](std::string_view label) { needs_processing = needs_processing || starts_with_ace_prefix(label); });
    if (!needs_processing) {
        if (domain.empty())
            return failure("invalid domain");
        return ascii_lowercase(domain);
    }

    auto const* uts46 = uts46_processor(be_strict);
    if (!uts46)
        return failure("invalid domain");
    uint32_t errors = 0;
    auto result = run_uts46(uts46, Uts46Operation::NameToAscii, apply_mapping_updates(domain), errors);
    if (!result)
        return result;
    uint32_t ignored = HYPHEN_ERRORS;
    if (be_strict == BeStrict::No)
        ignored |= DNS_LENGTH_ERRORS;
    if ((errors & ~ignored) != 0 || result->empty() || has_label_decoding_to_ace_prefix(uts46, *result))
        return failure("invalid domain");
    return result;
}

}
