// The pages of the stand-in learning site: every address the dashboard and its floating bar open,
// with enough content to look and behave like the real site in a demo.
#pragma once

#include <span>
#include <string_view>

namespace sorvik::local_platform {

enum class Layout {
    cards,  // a grid of course or service cards
    table,  // rows of a table: purchases, results, schedules, profile
    list,   // a column of articles: news, stories, threads, recordings
};

enum class FormKind {
    search,   // a search box posting to /search
    profile,  // account preferences posting to /user/preferences
};

struct Item {
    std::string_view title;
    std::string_view detail;
    std::string_view meta;
};

struct SitePage {
    std::string_view path;
    std::string_view title;
    std::string_view lede;
    Layout layout;
    std::span<const Item> items;
    FormKind form;
    // For tables: the column heads of title, detail and meta.
    std::string_view columns[3];
};

struct Subject {
    int category;  // the site's exam category number
    std::string_view title;
};

std::span<const SitePage> site_pages();
const SitePage* find_page(std::string_view path);

std::span<const Subject> exam_subjects();
const Subject* find_subject(int category);

// One practice question per subject page, with its answer choices.
struct Question {
    std::string_view text;
    std::string_view choices[4];
};
const Question& question_for(const Subject& subject);

}  // namespace sorvik::local_platform
