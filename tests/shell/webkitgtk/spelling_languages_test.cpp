// The languages spelling is checked in, from the locale and the dictionaries installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/webkitgtk/spelling_languages.hpp"

namespace sorvik::shell::gtk {
namespace {

using Names = std::vector<std::string>;

TEST(SpellingLanguages, TheLocalesLanguagesWithTheirInstalledDictionaries) {
    struct Case {
        Names locale;
        Names dictionaries;
        Names checked;
    };
    const Case cases[] = {
        {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US"}, {"en_US"}},
        // A British learner with the American dictionary only: English is still checked.
        {{"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {"de_DE", "en_US"}, {"en_US"}},
        // Their own dictionary first, the others of the language after it.
        {{"en_GB", "en"}, {"en_AU", "en_GB", "en_US"}, {"en_GB", "en_AU", "en_US"}},
        {{"de_AT.UTF-8@euro", "de_AT", "de", "C"},
         {"de_AT", "de_CH", "de_DE", "en_US"},
         {"de_AT", "de_CH", "de_DE"}},
        // Several languages (LANGUAGE=sv:en), in the learner's order.
        {{"sv_SE", "sv", "en_GB", "en"}, {"en_US", "sv_FI", "sv_SE"}, {"sv_SE", "sv_FI", "en_US"}},
        // No dictionary of the learner's language: none, rather than marking every word.
        {{"fr_FR.UTF-8", "fr_FR", "fr", "C"}, {"en_US"}, {}},
        // A locale that names no language is English.
        {{"C", "POSIX"}, {"en_GB", "en_US"}, {"en_US", "en_GB"}},
        // Nothing known of the dictionaries: the locale's names, for WebKit to match.
        {{"pt_BR.UTF-8", "pt_BR", "pt", "C"}, {}, {"pt_BR", "pt"}},
        {{"C"}, {}, {"en_US"}},
        // What is not a language name is left out.
        {{"../../etc", "EN_us", "e", "en_GBR", "en_gb", "english"}, {"en_US"}, {"en_US"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.empty() ? std::string() : c.locale.front());
        EXPECT_EQ(spelling_languages_for(c.locale, c.dictionaries), c.checked);
    }
}

TEST(SpellingLanguages, AtMostEight) {
    const Names locale = {"en"};
    Names dictionaries;
    for (char c = 'A'; c <= 'Z'; ++c) dictionaries.push_back(std::string("en_") + c + c);
    EXPECT_EQ(spelling_languages_for(locale, dictionaries).size(), 8u);
}

}  // namespace
}  // namespace sorvik::shell::gtk
