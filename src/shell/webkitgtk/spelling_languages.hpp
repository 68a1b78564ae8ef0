// The languages spelling is checked in: the learner's, as the locale names them, matched to the
// hunspell dictionaries that are installed. WebKit keeps only a language with a dictionary of
// exactly its name: "en_GB" without en_GB.dic is dropped, and "en" alone matches nothing. So each
// of the locale's languages brings the installed dictionaries of that language too, after any of
// its exact names: an English learner in Britain with only the American dictionary still has one.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace sorvik::shell::gtk {

// `locale_names` as g_get_language_names() gives them ("en_GB.UTF-8", "en_GB", "en", "C");
// `dictionaries` by name without ".dic" ("en_US"). At most eight languages, the locale's order
// kept. A locale that names no language (C, POSIX) is taken as American English. Without any
// dictionary known, the locale's own names, for WebKit to match.
std::vector<std::string> spelling_languages_for(std::span<const std::string> locale_names,
                                                std::span<const std::string> dictionaries);

// The hunspell dictionaries installed where Enchant looks (the system's data folders and the
// user's enchant/hunspell folder), by name, sorted, without duplicates.
std::vector<std::string> installed_dictionaries();

}  // namespace sorvik::shell::gtk
