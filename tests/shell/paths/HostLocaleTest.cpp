#include <gtest/gtest.h>

#include "shell/paths/HostLocale.h"

using namespace kesto::paths;

TEST(HostLocale, TheUsersLanguageComesFromTheLocaleVariablesAsGettextReadsThem)
{
    struct Case {
        LocaleVariables variables;
        char const* name;
    };
    Case const cases[] = {
        // LANG alone, with and without codeset and modifier.
        { { "", "", "", "fi_FI.UTF-8" }, "fi-FI" },
        { { "", "", "", "de_DE@euro" }, "de-DE" },
        { { "", "", "", "sv" }, "sv" },
        { { "", "", "", "es_419.UTF-8" }, "es-419" },
        { { "", "", "", "FI_fi" }, "fi-FI" },
        // LC_ALL before LC_MESSAGES before LANG.
        { { "", "fr_FR.UTF-8", "de_DE.UTF-8", "fi_FI.UTF-8" }, "fr-FR" },
        { { "", "", "de_DE.UTF-8", "fi_FI.UTF-8" }, "de-DE" },
        // The first usable entry of LANGUAGE comes first, unless the locale is C.
        { { "nb_NO:en_GB", "", "", "fi_FI.UTF-8" }, "nb-NO" },
        { { "x:pt_BR", "", "", "fi_FI.UTF-8" }, "pt-BR" },
        { { "nb_NO", "", "", "C.UTF-8" }, "en-US" },
        { { "nb_NO", "C", "", "fi_FI.UTF-8" }, "en-US" },
        { { "nb_NO", "", "", "" }, "en-US" },
        // Nothing that names a language.
        { { "", "", "", "" }, "en-US" },
        { { "", "", "", "POSIX" }, "en-US" },
        { { "", "", "", "english" }, "en-US" },
        { { "", "", "", "en_Latn_US" }, "en-US" },
        { { "", "", "", "e1_US" }, "en-US" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(ui_locale_name(c.variables), c.name)
            << c.variables.language << "|" << c.variables.lc_all << "|" << c.variables.lc_messages << "|" << c.variables.lang;
    }
}
