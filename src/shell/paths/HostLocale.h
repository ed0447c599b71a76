#pragma once

#include <string>
#include <string_view>

namespace kesto::paths {

inline constexpr char const* FALLBACK_LOCALE_NAME = "en-US";

// The locale variables of the host, as this process sees them; empty when unset.
struct LocaleVariables {
    std::string language;
    std::string lc_all;
    std::string lc_messages;
    std::string lang;

    static LocaleVariables of_this_process();
};

// The user's UI language as a Windows locale name ("fi_FI.UTF-8" → "fi-FI"), read as
// gettext reads the message language: the first of LC_ALL, LC_MESSAGES and LANG that is
// set gives the locale; unless that is "C" or "POSIX", the first usable entry of the
// colon-separated LANGUAGE list comes before it. "en-US" when nothing names a language.
std::string ui_locale_name(LocaleVariables const& variables);

// "ll[_RR][.codeset][@modifier]" → "ll" or "ll-RR"; empty when the text names no
// language (a two- or three-letter code, then a two-letter or three-digit region).
std::string locale_name_of_posix_locale(std::string_view locale);

}
