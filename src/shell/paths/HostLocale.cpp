/*
 * Turns POSIX locale variables into a Windows-style UI locale name. ui_locale_name picks the
 * locale variable in priority order and tries the LANGUAGE list first. Each candidate passes
 * through locale_name_of_posix_locale, which checks its shape and rewrites it; only ASCII letters
 * and digits count.
 */
#include "shell/paths/HostLocale.h"

#include <algorithm>
#include <cstdlib>

namespace kesto::paths {

namespace {

std::string variable(char const* name)
{
    char const* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

char to_lower(char c)
{
    // Case is changed by ASCII arithmetic, so the result does not depend on the process's C
    // library locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char to_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}

LocaleVariables LocaleVariables::of_this_process()
{
    return { variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG") };
}

std::string locale_name_of_posix_locale(std::string_view locale)
{
    // Codeset and modifier are cut first, so "de_DE.UTF-8@euro" becomes "de_DE", which then splits
    // at the first "_" or "-".
    locale = locale.substr(0, locale.find_first_of(".@"));
    auto const separator = locale.find_first_of("_-");
    auto const language = locale.substr(0, separator);
    auto const region = separator == std::string_view::npos ? std::string_view() : locale.substr(separator + 1);

    if (language.size() < 2 || language.size() > 3 || !std::ranges::all_of(language, is_ascii_letter))
        return {};
    // The region must be two letters or three digits: "es_419" passes, while "en_USA" fails and
    // gives an empty name.
    bool const region_fits = separator == std::string_view::npos
        || (region.size() == 2 && std::ranges::all_of(region, is_ascii_letter))
        || (region.size() == 3 && std::ranges::all_of(region, is_ascii_digit));
    if (!region_fits)
        return {};

    std::string name;
    // The language is lowered and the region raised, so "FI_fi" becomes "fi-FI".
    std::ranges::transform(language, std::back_inserter(name), to_lower);
    if (!region.empty()) {
        name += '-';
        std::ranges::transform(region, std::back_inserter(name), to_upper);
    }
    return name;
}

std::string ui_locale_name(LocaleVariables const& variables)
{
    // The first non-empty variable among LC_ALL, LC_MESSAGES and LANG gives the locale.
    std::string const& locale = !variables.lc_all.empty() ? variables.lc_all
        : !variables.lc_messages.empty()                  ? variables.lc_messages
                                                          : variables.lang;
    // The language list is ignored under the "C" locale, as gettext ignores it.
    bool const c_locale = locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
    if (!c_locale) {
        std::string_view list = variables.language;
        while (!list.empty()) {
            // Entries are tried left to right, and unusable ones (an empty entry between "::", or
            // "C") are skipped. With LANGUAGE "C:fr" and LANG "de_DE", the result is "fr".
            auto const end = std::min(list.find(':'), list.size());
            if (auto name = locale_name_of_posix_locale(list.substr(0, end)); !name.empty())
                return name;
            // The min keeps the removal in range when the last entry has no colon after it.
            list.remove_prefix(std::min(end + 1, list.size()));
        }
    }
    if (auto name = locale_name_of_posix_locale(locale); !name.empty())
        return name;
    return FALLBACK_LOCALE_NAME;
}

}
