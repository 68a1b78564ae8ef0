/*
 * Reduces locale names to plain language names and picks the spelling languages from them, and
 * separately lists the dictionaries found on disk. The choice runs in two passes over the cleaned
 * names: exact matches first, then any dictionary of the same language. The functions share no
 * state, and only the disk listing touches the file system.
 */
#include "shell/webkitgtk/spelling_languages.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <glib.h>

namespace sorvik::shell::gtk {
namespace {

constexpr std::size_t kMaxLanguages = 8;
// A folder of dictionaries is read this far at most: a system has a few dozen.
constexpr std::size_t kMaxListed = 1000;

bool is_lower_letter(char c) {
    return c >= 'a' && c <= 'z';
}
bool is_upper_letter(char c) {
    return c >= 'A' && c <= 'Z';
}

// "en" or "en_GB" (a language of two or three letters, a country of two); empty for anything else.
std::string language_name(const std::string& locale_name) {
    // Both "de_DE.UTF-8" and "de_DE@euro" become "de_DE"; with neither mark the search gives npos
    // and the whole name stays.
    const std::string name = locale_name.substr(0, locale_name.find_first_of(".@"));
    const auto underscore = name.find('_');
    const std::string language = name.substr(0, underscore);
    if (language.size() < 2 || language.size() > 3 ||
        !std::all_of(language.begin(), language.end(), is_lower_letter))
        return {};
    if (underscore == std::string::npos) return language;
    const std::string country = name.substr(underscore + 1);
    if (country.size() != 2 || !std::all_of(country.begin(), country.end(), is_upper_letter))
        return {};
    return name;
}

void add_once(std::vector<std::string>& list, const std::string& name) {
    // Once the list is full, further names are dropped silently, so earlier ones win.
    if (list.size() < kMaxLanguages && std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

}  // namespace

std::vector<std::string> spelling_languages_for(std::span<const std::string> locale_names,
                                                std::span<const std::string> dictionaries) {
    std::vector<std::string> names;
    for (const std::string& locale_name : locale_names)
        if (std::string name = language_name(locale_name); !name.empty()) add_once(names, name);
    if (names.empty()) names.push_back("en_US");
    if (dictionaries.empty()) return names;

    std::vector<std::string> languages;
    for (const std::string& name : names)
        if (std::find(dictionaries.begin(), dictionaries.end(), name) != dictionaries.end())
            add_once(languages, name);
    // A second pass, so exact names stay ahead: en_GB and en with dictionaries en_GB and en_US
    // give en_GB, then en_US. The result is empty if nothing matches.
    for (const std::string& name : names) {
        const std::string language = name.substr(0, name.find('_'));
        // The underscore keeps "fi" from taking "fil_PH".
        for (const std::string& dictionary : dictionaries)
            if (dictionary == language || dictionary.starts_with(language + "_"))
                add_once(languages, dictionary);
    }
    return languages;
}

std::vector<std::string> installed_dictionaries() {
    std::vector<std::filesystem::path> folders;
    for (const char* const* data = g_get_system_data_dirs(); *data; ++data)
        folders.push_back(std::filesystem::path(*data) / "hunspell");
    folders.push_back(std::filesystem::path(g_get_user_config_dir()) / "enchant" / "hunspell");

    std::vector<std::string> names;
    for (const auto& folder : folders) {
        // With an error code a missing or unreadable folder ends its loop instead of throwing, and
        // the next folder is still read.
        std::error_code error;
        std::filesystem::directory_iterator entry(folder, error);
        for (std::size_t listed = 0;
             !error && entry != std::filesystem::directory_iterator() && listed < kMaxListed;
             entry.increment(error), ++listed) {
            const std::filesystem::path& path = entry->path();
            if (path.extension() == ".dic") names.push_back(path.stem().string());
        }
    }
    // unique removes only neighbouring duplicates, so the sort must come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace sorvik::shell::gtk
