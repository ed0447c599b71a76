/*
 * Checks the presenter's text conversions against tables of inputs and expected outputs. Menu
 * texts become GTK mnemonic labels and access key values, and dialog content becomes markup in
 * which everything is escaped except links that are allowed and closed.
 */
#include <gtest/gtest.h>

#include "shell/presenter/NativeMenu.h"
#include "shell/presenter/PresentedDialog.h"

using namespace kesto::presenter;

// As the cases show, a single "&" becomes "_" and "&&" stays one literal "&". An existing "_" is
// doubled so it stays literal, the shortcut after a tab is dropped, and a trailing "&" still
// becomes "_".
TEST(PresenterText, MenuTextsBecomeMnemonicLabels)
{
    struct Case {
        char const* text;
        char const* label;
    };
    for (auto const& [text, label] : {
             Case { "&File", "_File" },
             Case { "Save &As…\tCtrl+Shift+S", "Save _As…" },
             Case { "Fish && &Chips", "Fish & _Chips" },
             Case { "snake_case", "snake__case" },
             Case { "trailing &", "trailing _" },
             Case { "", "" },
         })
        EXPECT_EQ(mnemonic_label(text), label) << text;
}

// Only the first single "&" before the tab counts, and the key is lower case, even for "Ä". A mark
// after the tab, a trailing "&" with nothing after it, or only "&&" gives no key.
TEST(PresenterText, TheAccessKeyOfAMenuTextIsItsLowerCaseKey)
{
    struct Case {
        char const* text;
        std::optional<guint> key;
    };
    for (auto const& [text, key] : {
             Case { "&File", GDK_KEY_f },
             Case { "Save &As…\tCtrl+&S", GDK_KEY_a },
             Case { "Fish && &Chips", GDK_KEY_c },
             Case { "&Äiti", GDK_KEY_adiaeresis },
             Case { "Fish && Chips", std::nullopt },
             Case { "no key\tCtrl+&K", std::nullopt },
             Case { "trailing &", std::nullopt },
             Case { "", std::nullopt },
         })
        EXPECT_EQ(access_keyval(text), key) << text;
}

TEST(PresenterText, DialogTextIsEscapedAndKeepsOnlyAllowedLinks)
{
    std::string const content = "Get <b>it</b> from <a href=\"https://example.test/?a=1&b=2\">the page</a> & retry";
    // Inside the allowed link the tags stay, but the "&" of the href is still escaped to "&amp;".
    EXPECT_EQ(dialog_markup(content, true), "Get &lt;b&gt;it&lt;/b&gt; from <a href=\"https://example.test/?a=1&amp;b=2\">the page</a> &amp; retry");
    // Links that the dialog does not allow are text like the rest.
    EXPECT_EQ(dialog_markup(content, false), "Get &lt;b&gt;it&lt;/b&gt; from &lt;a href=&quot;https://example.test/?a=1&amp;b=2&quot;&gt;the page&lt;/a&gt; &amp; retry");
    // An unclosed link is text.
    EXPECT_EQ(dialog_markup("<a href=\"x\">open", true), "&lt;a href=&quot;x&quot;&gt;open");
}
