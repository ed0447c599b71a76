/*
 * Parses and prints version text of the MAJOR.MINOR.PATCH form with optional pre-release and build
 * parts. parse peels parts off from the right: everything after the first "+" becomes build
 * identifiers, then everything after the first "-" in what is left becomes pre-release
 * identifiers. The remainder must be exactly three dot-separated numbers. The helpers in the
 * anonymous namespace check characters, leading zeros and the 64-bit range. Every failure is
 * reported with the whole input text in front of it. to_string joins the fields back with the same
 * separators.
 */
#include "config/SemanticVersion.h"

#include <charconv>

namespace kesto::config {

namespace {

bool is_digit(char character)
{
    return character >= '0' && character <= '9';
}

bool is_identifier_character(char character)
{
    return is_digit(character) || (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || character == '-';
}

bool is_all_digits(std::string_view text)
{
    for (char character : text) {
        if (!is_digit(character))
            return false;
    }
    return true;
}

// A numeric identifier: "0", or digits without a leading zero, within 64 bits.
Result<uint64_t> parse_number(std::string_view text, std::string_view part)
{
    if (text.empty() || !is_all_digits(text))
        return failure("the " + std::string(part) + " version is not a number");
    // A lone "0" passes this check, but "07" is refused.
    if (text.size() > 1 && text[0] == '0')
        return failure("the " + std::string(part) + " version has a leading zero");
    uint64_t value = 0;
    // from_chars reports an out-of-range error for anything above 18446744073709551615, and that
    // case lands in the "too large" branch.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return failure("the " + std::string(part) + " version is too large");
    return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::string_view part, bool numbers_without_leading_zero)
{
    std::vector<std::string> identifiers;
    size_t start = 0;
    while (true) {
        size_t const dot = text.find('.', start);
        // Without a further dot the identifier runs to the end of the text; otherwise it stops
        // just before the dot.
        std::string_view identifier = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // This refuses "1.0.0-" (nothing after the separator), "1.0.0-a..b" (two dots in a row)
        // and a trailing dot.
        if (identifier.empty())
            return failure("an empty " + std::string(part) + " identifier");
        for (char character : identifier) {
            if (!is_identifier_character(character))
                return failure("the " + std::string(part) + " identifier `" + std::string(identifier) + "` has a character other than letters, digits and `-`");
        }
        // Only pre-release identifiers get this check, and only when every character is a digit:
        // "01" is refused, while "0a" and a build identifier "01" are accepted.
        if (numbers_without_leading_zero && identifier.size() > 1 && identifier[0] == '0' && is_all_digits(identifier))
            return failure("the " + std::string(part) + " identifier `" + std::string(identifier) + "` has a leading zero");
        identifiers.emplace_back(identifier);
        if (dot == std::string_view::npos)
            return identifiers;
        start = dot + 1;
    }
}

}

Result<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    // Wraps every helper error, so "1.x.0" fails as "invalid semantic version `1.x.0`: the minor
    // version is not a number".
    auto refuse = [&](Error const& error) { return failure("invalid semantic version `" + std::string(text) + "`: " + error.message); };

    std::string_view rest = text;
    SemanticVersion version;

    // The "+" is split off first, so hyphens after it stay inside build identifiers. For
    // "1.2.3-rc.1+exp.sha", build becomes ["exp", "sha"] and pre-release becomes ["rc", "1"].
    size_t const plus = rest.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(rest.substr(plus + 1), "build", false);
        if (!build)
            return refuse(build.error());
        version.build = std::move(*build);
        rest = rest.substr(0, plus);
    }
    size_t const hyphen = rest.find('-');
    if (hyphen != std::string_view::npos) {
        auto pre_release = parse_identifiers(rest.substr(hyphen + 1), "pre-release", true);
        if (!pre_release)
            return refuse(pre_release.error());
        version.pre_release = std::move(*pre_release);
        rest = rest.substr(0, hyphen);
    }

    std::string_view parts[3];
    for (size_t i = 0; i < 3; ++i) {
        size_t const dot = rest.find('.');
        if ((i < 2) != (dot != std::string_view::npos))
            return refuse(Error { "expected MAJOR.MINOR.PATCH" });
        parts[i] = rest.substr(0, dot);
        // After the third part nothing is left, so rest becomes empty.
        rest = dot == std::string_view::npos ? std::string_view {} : rest.substr(dot + 1);
    }
    // The pointer and name tables let one loop fill major, minor and patch in order, each with the
    // matching name for its error message.
    uint64_t* numbers[3] = { &version.major, &version.minor, &version.patch };
    static constexpr std::string_view names[3] = { "major", "minor", "patch" };
    for (size_t i = 0; i < 3; ++i) {
        auto number = parse_number(parts[i], names[i]);
        if (!number)
            return refuse(number.error());
        *numbers[i] = *number;
    }
    return version;
}

std::string SemanticVersion::to_string() const
{
    // Empty pre-release and build lists add nothing, so a parsed "1.2.3" prints back as "1.2.3".
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (size_t i = 0; i < pre_release.size(); ++i)
        text += (i == 0 ? "-" : ".") + pre_release[i];
    for (size_t i = 0; i < build.size(); ++i)
        text += (i == 0 ? "+" : ".") + build[i];
    return text;
}

}
