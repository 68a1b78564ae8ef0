/*
 * Holds the whole content of the site as constant tables and looks entries up in them. Item tables
 * hold the rows, kPages ties each address to a heading, a layout and one of those tables, and
 * kSubjects and kQuestions serve the exam pages. find_page and find_subject scan for an exact
 * match and return null when there is none, while question_for gives a question for any subject.
 * Nothing here changes while the program runs, so threads need no lock and the pointers,
 * references and spans handed out stay valid to the end.
 */
#include "site.hpp"

#include <array>

namespace sorvik::local_platform {
namespace {

// Each Item is title, detail and meta in that order. What meta means depends on the table: here it
// is a lesson count, elsewhere a time, a status, a price-free label or nothing.
constexpr Item kCertificateCourses[] = {
    {"Assurance", "Audit evidence, internal control and the assurance process.", "24 lessons"},
    {"Accounting", "Double entry, trial balance and the financial statements.", "30 lessons"},
    {"Business, Technology and Finance", "How organisations are run, governed and financed.",
     "22 lessons"},
    {"Management Information", "Costing, budgeting and performance measurement.", "26 lessons"},
    {"Principles of Taxation", "Income tax, corporate tax and VAT from first principles.",
     "20 lessons"},
    {"Business Laws", "Contract, company and employment law for business.", "18 lessons"},
};

// The titles are repeated in kSubjects, and nothing links the two, so a course renamed here keeps
// its old name on the exam side until that table is changed too.
constexpr Item kProfessionalCourses[] = {
    {"Audit and Assurance", "Planning, performing and concluding an audit engagement.",
     "32 lessons"},
    {"Financial Accounting and Reporting", "Group accounts and the reporting standards in use.",
     "36 lessons"},
    {"Business Strategy and Technology", "Strategic analysis, choice and digital change.",
     "28 lessons"},
    {"Financial Management", "Investment appraisal, financing and risk.", "30 lessons"},
    {"Business Planning: Taxation & Compliance", "Tax planning for individuals and companies.",
     "24 lessons"},
    {"IT Governance", "Controls, assurance and governance of information systems.", "16 lessons"},
};

// The array is sized by its entries and kPages takes a span of all of it, so a course added here
// shows up on its page without any other change.
constexpr Item kAdvancedCourses[] = {
    {"Corporate Reporting", "Complex reporting issues in an integrated case setting.",
     "34 lessons"},
    {"Strategic Business Management and Leadership",
     "Strategy, finance and leadership across a whole organisation.", "30 lessons"},
    {"Case Study", "A full-day case with pre-seen material and examiner feedback.", "12 lessons"},
    {"Corporate Laws & Practices", "Company secretarial practice and corporate governance.",
     "20 lessons"},
};

// Services have no lessons, so meta says how often or when each one is offered.
constexpr Item kServices[] = {
    {"Mock examinations", "Timed papers marked by tutors, with written feedback.", "Every term"},
    {"One-to-one mentoring", "A named mentor to plan your studies with you.", "Weekly"},
    {"Recorded lectures", "Every lecture available to watch again, with notes.", "On demand"},
    {"Question bank", "Over 100,000 practice questions with worked answers.", "Always open"},
    {"Revision camps", "Intensive revision in the weeks before each sitting.", "Twice a year"},
    {"Career support", "CV reviews and introductions to training employers.", "By appointment"},
};

// The single-subject entries repeat lesson counts from the course tables above: 20 for Principles
// of Taxation, 30 for Financial Management and 12 for the case study. A change to one has to be
// made in both places.
constexpr Item kAllCourses[] = {
    {"Certificate Level bundle", "All six certificate subjects with mock exams.", "6 subjects"},
    {"Professional Level bundle", "The professional subjects with tutor support.", "7 subjects"},
    {"Advanced Level bundle", "Corporate reporting, strategy and the case study.", "3 subjects"},
    {"Principles of Taxation", "A single subject with its question bank.", "20 lessons"},
    {"Financial Management", "A single subject with live revision classes.", "30 lessons"},
    {"Case Study workshop", "Pre-seen analysis and two full mock cases.", "12 lessons"},
};

// Shown as a table, so the three members are columns: the head "Course" stands over title, "Level"
// over detail and "Status" over meta.
constexpr Item kCatalogue[] = {
    {"Accounting", "Certificate Level", "Enrolment open"},
    {"Assurance", "Certificate Level", "Enrolment open"},
    {"Audit and Assurance", "Professional Level", "Starts next month"},
    {"Financial Accounting and Reporting", "Professional Level", "Enrolment open"},
    {"Corporate Reporting", "Advanced Level", "Waiting list"},
    {"Case Study", "Advanced Level", "Enrolment open"},
};

// The times are plain text with a weekday and no date, so the timetable reads the same in any week
// and nothing has to move it forward.
constexpr Item kLiveClasses[] = {
    {"Financial Management: working capital", "Tutor: A. Rahman", "Mon 18:00"},
    {"Audit and Assurance: sampling", "Tutor: S. Karim", "Tue 19:30"},
    {"Corporate Reporting: group accounts", "Tutor: M. Chowdhury", "Thu 18:00"},
    {"Principles of Taxation: VAT", "Tutor: N. Islam", "Sat 10:00"},
};

// The member and reply counts are fixed text. No code adds to them, so they do not follow what a
// visitor posts.
constexpr Item kCommunity[] = {
    {"Study group: Financial Accounting and Reporting",
     "Weekly problem sessions; this week consolidations with non-controlling interests.",
     "42 members"},
    {"How do you plan for the Case Study?",
     "Learners compare how they split the pre-seen reading over four weeks.", "18 replies"},
    {"Question of the day: deferred tax",
     "A temporary difference worked through step by step by the community.", "27 replies"},
};

// The escaped quotation marks belong to the text, which makes each detail read as the learner's
// own words.
constexpr Item kStories[] = {
    {"From trainee to audit senior in two years",
     "\"The mock exams showed me exactly where I lost marks.\"", "Professional Level, 2024"},
    {"Passed all certificate papers at the first attempt",
     "\"Studying in the evenings worked because every lecture was recorded.\"",
     "Certificate Level, 2024"},
    {"A first-time pass in the Case Study",
     "\"The workshop's pre-seen analysis was the turning point.\"", "Advanced Level, 2023"},
};

// The ages are fixed text as well: "2 days ago" stays so however long the program runs.
constexpr Item kNews[] = {
    {"Exam timetable for the next sitting published",
     "Registration closes four weeks before the first paper.", "2 days ago"},
    {"New question bank for Principles of Taxation",
     "Updated for this year's finance act, with 1,200 new questions.", "1 week ago"},
    {"Live revision classes move to the evening",
     "All Professional Level classes now start at 18:00 or later.", "2 weeks ago"},
};

// Two addresses share this table, /tauri-my-purchases and /app-my-purchases, so an edit shows on
// both.
constexpr Item kPurchases[] = {
    {"Professional Level bundle", "Paid by card", "12 Mar"},
    {"Principles of Taxation question bank", "Paid by bank transfer", "28 Jan"},
    {"Mock examination pack", "Paid by card", "05 Jan"},
};

// The outcome is written by hand and not worked out from the score, so a changed score needs its
// outcome checked too. Both results addresses read this table.
constexpr Item kResults[] = {
    {"Mock exam: Financial Management", "68 %", "Passed"},
    {"Mock exam: Audit and Assurance", "54 %", "Passed"},
    {"Practice test: Principles of Taxation", "47 %", "Review recommended"},
    {"Practice test: Accounting", "81 %", "Passed"},
};

constexpr Item kRecordings[] = {
    {"Group accounts in one hour", "Corporate Reporting, lecture 7", "58 min"},
    {"Working capital management", "Financial Management, lecture 4", "1 h 12 min"},
    {"Audit sampling explained", "Audit and Assurance, lecture 9", "46 min"},
};

// A table of name and value: title is the label and detail its value. meta is empty in every row,
// and the third column head on the page is empty to match.
constexpr Item kProfile[] = {
    {"Name", "Demo Learner", ""},
    {"Level", "Professional Level", ""},
    {"Member since", "September 2023", ""},
    {"Study plan", "Two subjects this sitting", ""},
};

// Laid out like the profile rows. The 81 % repeats the score of the Accounting practice test in
// kResults, so the two should be changed together.
constexpr Item kCertificate[] = {
    {"Awarded to", "Demo Learner", ""},
    {"Subject", "Certificate Level: Accounting", ""},
    {"Result", "81 %, passed", ""},
    {"Date", "12 March 2025", ""},
};

// One entry makes one page: find_page and site_pages both read this table. The item tables must be
// declared above it and have static storage, since each entry keeps only a span of its rows.
// Columns are filled in for the table layout and left empty for cards and lists. Beware of the two
// addresses that differ by a hyphen: /secured-courses shows cards from kAllCourses,
// /securedcourses a table from kCatalogue.
constexpr SitePage kPages[] = {
    {"/CertificateLevel",
     "Certificate Level",
     "Foundation subjects that open the way to the professional qualification.",
     Layout::cards,
     kCertificateCourses,
     FormKind::search,
     {}},
    {"/ProfessionalLevel",
     "Professional Level",
     "Advanced courses that build technical depth and professional judgement.",
     Layout::cards,
     kProfessionalCourses,
     FormKind::search,
     {}},
    {"/AdvancedLevel",
     "Advanced Level",
     "Expert courses for the final stage of the qualification.",
     Layout::cards,
     kAdvancedCourses,
     FormKind::search,
     {}},
    {"/our-services",
     "Our Services",
     "Everything we offer around your courses.",
     Layout::cards,
     kServices,
     FormKind::search,
     {}},
    {"/secured-courses",
     "All Courses",
     "Browse our catalogue of secured courses.",
     Layout::cards,
     kAllCourses,
     FormKind::search,
     {}},
    {"/securedcourses",
     "Course Catalogue",
     "Every course we run, with its level and status.",
     Layout::table,
     kCatalogue,
     FormKind::search,
     {"Course", "Level", "Status"}},
    {"/live",
     "Live Online Classes",
     "Join interactive sessions with our tutors.",
     Layout::table,
     kLiveClasses,
     FormKind::search,
     {"Class", "Tutor", "When"}},
    {"/CBLP",
     "Community Learning",
     "Learn with peers in study groups and discussions.",
     Layout::list,
     kCommunity,
     FormKind::search,
     {}},
    {"/success-story",
     "Success Stories",
     "Student testimonials from recent sittings.",
     Layout::list,
     kStories,
     FormKind::search,
     {}},
    {"/user",
     "My Account",
     "Your profile and study preferences.",
     Layout::table,
     kProfile,
     FormKind::profile,
     {"Field", "Value", ""}},
    {"/tauri-news",
     "News",
     "Announcements from the academy.",
     Layout::list,
     kNews,
     FormKind::search,
     {}},
    {"/tauri-my-purchases",
     "My Purchases",
     "Courses and materials you have bought.",
     Layout::table,
     kPurchases,
     FormKind::search,
     {"Item", "Payment", "Date"}},
    {"/app-my-purchases",
     "My Purchases",
     "Courses and materials you have bought.",
     Layout::table,
     kPurchases,
     FormKind::search,
     {"Item", "Payment", "Date"}},
    {"/tauri-app-my-results",
     "My Results",
     "Scores of your mock exams and practice tests.",
     Layout::table,
     kResults,
     FormKind::search,
     {"Test", "Score", "Outcome"}},
    {"/app-my-results",
     "My Results",
     "Scores of your mock exams and practice tests.",
     Layout::table,
     kResults,
     FormKind::search,
     {"Test", "Score", "Outcome"}},
    {"/secure-tauri-recording",
     "Recordings",
     "Secured lecture recordings to watch again.",
     Layout::list,
     kRecordings,
     FormKind::search,
     {}},
    {"/certificate",
     "Your Certificate",
     "Your certificate to keep: print it or save it as a PDF.",
     Layout::table,
     kCertificate,
     FormKind::search,
     {"", "", ""}},
    {"/secure-recording",
     "Recordings",
     "Secured lecture recordings to watch again.",
     Layout::list,
     kRecordings,
     FormKind::search,
     {}},
};

// The category is what identifies a subject, not its place in the table. The numbers have gaps,
// with no 1, 9 or 17, and are not in rising order: 15 stands before 14 and 18 comes last. Sorting
// the table would change the order exam_subjects hands out.
constexpr Subject kSubjects[] = {
    {2, "Assurance"},
    {3, "Accounting"},
    {4, "Business, Technology and Finance"},
    {5, "Management Information"},
    {6, "Principles of Taxation"},
    {7, "Business Laws"},
    {8, "Information Technology"},
    {10, "Audit and Assurance"},
    {11, "Financial Accounting and Reporting"},
    {12, "Business Strategy and Technology"},
    {13, "Financial Management"},
    {15, "Business Planning: Taxation & Compliance"},
    {14, "Corporate Laws & Practices"},
    {16, "IT Governance"},
    {19, "Corporate Reporting"},
    {20, "Strategic Business Management and Leadership"},
    {18, "Case Study"},
};

// Each question needs exactly four choices to fill the array; a shorter list would compile and
// leave empty ones. No field marks the right choice, so a page cannot tell it from this data.
constexpr Question kQuestions[] = {
    {"Which of these gives the auditor the most reliable evidence?",
     {"A written confirmation received directly from a third party",
      "An oral explanation from management", "A photocopy supplied by the client",
      "An internally prepared schedule"}},
    {"A business buys goods on credit. Which accounts change?",
     {"Purchases and trade payables", "Purchases and cash", "Sales and trade receivables",
      "Inventory and share capital"}},
    {"Which measure shows how quickly customers pay?",
     {"Trade receivables collection period", "Gross profit margin", "Current ratio",
      "Gearing ratio"}},
    {"Which item is a temporary difference for deferred tax?",
     {"Accelerated capital allowances", "Fines and penalties", "Entertaining expenses",
      "Dividends received"}},
};

}  // namespace

std::span<const SitePage> site_pages() {
    return kPages;
}

// The comparison is exact: "/live" is found, but "/Live", "/live/" and "/live?app=true" are not,
// so the query has to be cut off before the call. If a path stood in the table twice, the first
// entry would win.
const SitePage* find_page(std::string_view path) {
    // The loop variable has to be a reference: the address returned is that of the table's own
    // entry, where a copy would be gone after the return.
    for (const SitePage& page : kPages) {
        if (page.path == path) return &page;
    }
    return nullptr;
}

std::span<const Subject> exam_subjects() {
    return kSubjects;
}

// Any int may be passed. A number in one of the gaps, such as 9, or a negative one gives null,
// which the caller must test before use.
const Subject* find_subject(int category) {
    for (const Subject& subject : kSubjects) {
        if (subject.category == category) return &subject;
    }
    return nullptr;
}

// The remainder keeps the index inside the table for any category, so there is no failure to
// handle. With four questions, category 13 gives 13 % 4 = 1, the purchase on credit, and category
// 20 gives 0, the audit evidence. Subjects whose numbers differ by a multiple of four share a
// question, and adding a question deals them out anew.
const Question& question_for(const Subject& subject) {
    return kQuestions[static_cast<std::size_t>(subject.category) % std::size(kQuestions)];
}

}  // namespace sorvik::local_platform
