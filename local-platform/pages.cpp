/*
 * Builds the platform's HTML pages as strings. The render functions take plain data, escape it,
 * join it into sections with the helpers of the unnamed namespace and hand the finished body to
 * layout, which fills one embedded template. Escaping happens where text enters markup, so a
 * helper's parameter is either plain text, which it escapes, or finished markup, which it inserts
 * untouched; mixing the two up shows entities to the reader or lets input act as markup.
 * parse_cookies produces the kind of list that render_form_result shows, and find_asset serves
 * files from the same embedded set as the template.
 */
#include "pages.hpp"

#include <ctime>
#include <span>

#include "course_notes.hpp"
#include "classroom.hpp"
#include "embedded_file.hpp"
#include "lecture.hpp"

namespace sorvik::embedded {
std::span<const EmbeddedFile> local_platform_templates();
}  // namespace sorvik::embedded

namespace sorvik::local_platform {
namespace {

using nlohmann::json;

// The order here is the order of the rows in the "Device fields" table of render_form_result.
constexpr std::string_view kDeviceFields[] = {"device_id", "device_type", "device_os",
                                              "app_version", "is_tauri_app"};

// An unknown name gives an empty view instead of an error: layout would then return an empty page,
// and find_asset an asset without bytes.
std::string_view template_text(std::string_view name) {
    const EmbeddedFile* file = find_embedded(embedded::local_platform_templates(), name);
    return file ? file->bytes : std::string_view();
}

// Replaces each {{name}} with its value; values are inserted as they are, so callers escape.
std::string fill(std::string_view text, const NamedValues& values) {
    std::string out;
    // Leaves 4096 bytes for the values; longer ones only make the string grow again.
    out.reserve(text.size() + 4096);
    std::size_t pos = 0;
    // Only the template is scanned, never an inserted value, so double braces inside a page body
    // stay as they are.
    while (true) {
        const std::size_t open = text.find("{{", pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find("}}", open + 2);
        // An opening without a closing pair ends the loop before pos moves, so the append after
        // the loop copies it out unchanged.
        if (close == std::string_view::npos) break;
        out.append(text.substr(pos, open - pos));
        const std::string_view name = text.substr(open + 2, close - open - 2);
        // The first entry with the name wins. A name without an entry inserts nothing, so its
        // marker vanishes from the page. The comparison is exact: spaces inside the braces count
        // as part of the name.
        for (const auto& [key, value] : values) {
            if (key == name) {
                out.append(value);
                break;
            }
        }
        // In "a{{x}}b" open is 1 and close is 4, so the name is the one character at 3 and
        // scanning resumes at 6, on the "b".
        pos = close + 2;
    }
    out.append(text.substr(pos));
    return out;
}

// Only the title is escaped here. head and body go in as markup, so any outside text in them must
// have been escaped already.
std::string layout(std::string_view title, const std::string& body, std::string head = {}) {
    return fill(template_text("/layout.html"),
                {{"title", escape_html(title)}, {"head", std::move(head)}, {"body", body}});
}

// Takes plain text and escapes it itself; text escaped beforehand would be escaped twice.
std::string hero(std::string_view title, std::string_view lede) {
    return "<section class=\"hero\"><p class=\"crumb\">Home / " + escape_html(title) + "</p><h1>" +
           escape_html(title) + "</h1><p class=\"lede\">" + escape_html(lede) + "</p></section>\n";
}

std::string items_html(const SitePage& page) {
    std::string out;
    switch (page.layout) {
        case Layout::cards:
            out = "<section class=\"cards\">\n";
            for (const Item& item : page.items) {
                out += "<article class=\"card\"><h3>" + escape_html(item.title) + "</h3><p>" +
                       escape_html(item.detail) + "</p><span class=\"meta\">" +
                       escape_html(item.meta) + "</span></article>\n";
            }
            return out + "</section>\n";
        case Layout::table: {
            // An empty third heading means a table of two columns. The same flag governs the
            // heading row and the cells, so their counts agree; each item's meta is then left out.
            const bool third = !page.columns[2].empty();
            out = "<section class=\"panel\"><table><thead><tr>";
            for (int i = 0; i < (third ? 3 : 2); ++i) {
                out += "<th>" + escape_html(page.columns[i]) + "</th>";
            }
            out += "</tr></thead><tbody>\n";
            for (const Item& item : page.items) {
                out += "<tr><td>" + escape_html(item.title) + "</td><td>" +
                       escape_html(item.detail) + "</td>";
                if (third) out += "<td>" + escape_html(item.meta) + "</td>";
                out += "</tr>\n";
            }
            return out + "</tbody></table></section>\n";
        }
        case Layout::list:
            out = "<section class=\"articles\">\n";
            for (const Item& item : page.items) {
                out += "<article class=\"article\"><h3>" + escape_html(item.title) + "</h3><p>" +
                       escape_html(item.detail) + "</p><span class=\"meta\">" +
                       escape_html(item.meta) + "</span></article>\n";
            }
            return out + "</section>\n";
    }
    // Reached only when page.layout matches none of the cases; the result is then empty.
    return out;
}

// The panel that page.js fills from /api/progress.
std::string progress_panel(std::string_view page) {
    return "<section class=\"panel\"><h2>Your progress</h2><div id=\"progress\">Loading your "
           "progress...</div><h3>Identity this page's request carried</h3>"
           "<dl class=\"headers\" id=\"device-headers\" data-page=\"" +
           escape_html(page) + "\"></dl></section>\n";
}

// The hidden "from" field sends the page's path along with the search, and render_form_result
// builds its return link from a field of that name.
std::string search_form(std::string_view from) {
    return "<section class=\"panel\"><h2>Search</h2><form id=\"search-form\" method=\"post\" "
           "action=\"/search\"><input type=\"hidden\" name=\"from\" value=\"" +
           escape_html(from) +
           "\"><input type=\"search\" name=\"q\" placeholder=\"Courses, topics, tutors\" "
           "aria-label=\"Search\"><button type=\"submit\">Search</button></form></section>\n";
}

std::string profile_form() {
    return "<section class=\"panel\"><h2>Study preferences</h2><form id=\"profile-form\" "
           "method=\"post\" action=\"/user/preferences\"><input type=\"hidden\" name=\"from\" "
           "value=\"/user\"><label>Display name <input type=\"text\" name=\"display_name\" "
           "value=\"Demo Learner\"></label><label>Reminders <select name=\"reminders\">"
           "<option value=\"daily\">Daily</option><option value=\"weekly\">Weekly</option>"
           "<option value=\"off\">Off</option></select></label><button type=\"submit\">Save "
           "preferences</button></form></section>\n";
}

// Both arguments are finished markup and are not escaped here.
std::string two_columns(const std::string& main, const std::string& side) {
    return "<div class=\"layout\"><div>" + main + "</div><aside>" + side + "</aside></div>\n";
}

// The name appears twice in a row, as the heading and as the value of data_attribute, so a script
// can find a cell by field name. data_attribute itself is inserted unescaped and must be a plain
// attribute name. Repeated names each get their own row.
std::string table_of(const NamedValues& values, std::string_view empty_text,
                     std::string_view data_attribute) {
    if (values.empty()) return "<p class=\"missing\">" + escape_html(empty_text) + "</p>\n";
    std::string out = "<table><tbody>\n";
    for (const auto& [name, value] : values) {
        out += "<tr><th>" + escape_html(name) + "</th><td " + std::string(data_attribute) + "=\"" +
               escape_html(name) + "\">" + escape_html(value) + "</td></tr>\n";
    }
    return out + "</tbody></table>\n";
}

// ms counts from the Unix epoch, and the division drops the fraction: 1500 gives "1970-01-01
// 00:00:01 UTC".
std::string clock_time(std::uint64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    // gmtime_r writes to the local struct, where gmtime would use a buffer shared between threads.
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

std::string duration_text(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    const std::uint64_t minutes = seconds / 60 % 60;
    std::string out;
    if (hours > 0) out += std::to_string(hours) + " h ";
    // Minutes also appear when they are zero but hours are not: 3605 gives "1 h 0 min 5 s", while
    // 45 gives "45 s".
    if (hours > 0 || minutes > 0) out += std::to_string(minutes) + " min ";
    return out + std::to_string(seconds % 60) + " s";
}

std::string headers_list(const json& headers) {
    std::string out = "<dl class=\"headers\">";
    for (const auto& [name, value] : headers.items()) {
        // A string is taken by its value because dump would put it in JSON quotes; anything else
        // is shown as its JSON text.
        out += "<dt>" + escape_html(name) + "</dt><dd>" +
               escape_html(value.is_string() ? value.get<std::string>() : value.dump()) + "</dd>";
    }
    return out + "</dl>";
}

// device is const, so operator[] cannot add a missing key: every key read without a check must be
// present. A value of the wrong type makes get throw.
std::string device_status(const std::string& id, const json& device) {
    std::string out = "<section class=\"panel\"><h2>Device <code>" + escape_html(id) +
                      "</code></h2><table><tbody>\n";
    // The value goes in as markup, because the headers row passes a whole list. A caller with
    // outside text must escape it first.
    const auto row = [&out](std::string_view name, const std::string& value) {
        out += "<tr><th>" + std::string(name) + "</th><td>" + value + "</td></tr>\n";
    };
    row("Heartbeats", std::to_string(device["heartbeat_count"].get<std::uint64_t>()));
    const json& heartbeats = device["heartbeats"];
    // back() needs a non-empty array, so a device that has sent only time updates simply lacks
    // these two rows. The last element is taken as the latest, which relies on entries being
    // appended as they arrive.
    if (!heartbeats.empty()) {
        const json& last = heartbeats.back();
        row("Last heartbeat", clock_time(last["received_at_ms"].get<std::uint64_t>()) +
                                  " (answered " + std::to_string(last["status"].get<int>()) + ")");
        row("Its headers", headers_list(last["headers"]));
    }
    // The totals are read from the device's own counters, not added up from the arrays.
    row("Learning time received", duration_text(device["total_time"].get<std::uint64_t>()));
    row("Sessions received", std::to_string(device["session_count"].get<std::uint64_t>()));
    row("Bulk updates", std::to_string(device["bulk_update_count"].get<std::uint64_t>()));
    row("Duplicates refused", std::to_string(device["duplicate_count"].get<std::uint64_t>()));
    const json& updates = device["bulk_updates"];
    if (!updates.empty()) {
        const json& last = updates.back();
        // total_time here belongs to this one update, unlike the device-wide figure above.
        row("Last bulk update", clock_time(last["received_at_ms"].get<std::uint64_t>()) + ": " +
                                    duration_text(last["total_time"].get<std::uint64_t>()) +
                                    " in " + std::to_string(last["sessions"].size()) +
                                    " sessions (answered " +
                                    std::to_string(last["status"].get<int>()) + ")");
    }
    return out + "</tbody></table></section>\n";
}

}  // namespace

// Both kinds of quote are replaced, so the result fits a quoted attribute as well as element text.
// Other bytes are copied unchanged, which keeps UTF-8 intact. It is not idempotent: a second call
// escapes the ampersands that the first one wrote.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Keeps the header's order and any repeated names, and decodes nothing. "a=1; b; =x; c=d=e" gives
// a with "1", b with an empty value and c with "d=e"; the piece without a name is dropped.
NamedValues parse_cookies(std::string_view header) {
    NamedValues cookies;
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        std::string_view piece = header.substr(0, end);
        // Moves past the piece before it is examined, so the continue below cannot loop on the
        // same piece.
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        // Only the first equals sign separates, so a value may contain more of them.
        const std::size_t equals = piece.find('=');
        if (equals == 0 || piece.empty()) continue;
        if (equals == std::string_view::npos) {
            cookies.emplace_back(std::string(piece), std::string());
        } else {
            cookies.emplace_back(std::string(piece.substr(0, equals)),
                                 std::string(piece.substr(equals + 1)));
        }
    }
    return cookies;
}

std::string render_site_page(const SitePage& page) {
    // Each page gets the progress panel and exactly one form; the course materials follow only for
    // paths that lists_courses accepts.
    const std::string side =
        progress_panel(page.path) +
        (page.form == FormKind::profile ? profile_form() : search_form(page.path)) +
        (lists_courses(page.path) ? course_materials_panel() : std::string());
    return layout(page.title, hero(page.title, page.lede) +
                                  two_columns(lecture_panel(page.path) + classroom_panel(page.path) +
                                                  items_html(page),
                                              side));
}

std::string render_exam_page(const Subject& subject) {
    const Question& question = question_for(subject);
    // Built once so that the form's return address and the progress panel's page name agree, such
    // as "/exam?cat=3" for category 3.
    const std::string from = "/exam?cat=" + std::to_string(subject.category);
    std::string quiz =
        "<section class=\"panel\"><h2>Practice question</h2><form id=\"quiz-form\" "
        "method=\"post\" action=\"/exam/answer\"><input type=\"hidden\" name=\"from\" value=\"" +
        escape_html(from) + "\"><input type=\"hidden\" name=\"cat\" value=\"" +
        std::to_string(subject.category) + "\"><p><strong>" + escape_html(question.text) +
        "</strong></p><div class=\"choices\">";
    // Paired by index with question.choices, which must therefore hold four entries; the letter,
    // not the choice's text, is what the form submits.
    const char letters[] = {'a', 'b', 'c', 'd'};
    for (int i = 0; i < 4; ++i) {
        // One "required" is enough: radio buttons with the same name form a group, and the browser
        // then asks for a choice from the group.
        quiz += std::string("<label><input type=\"radio\" name=\"answer\" value=\"") + letters[i] +
                "\"" + (i == 0 ? " required" : "") + "> " + escape_html(question.choices[i]) +
                "</label>";
    }
    quiz += "</div><button type=\"submit\">Submit answer</button></form></section>\n";
    const std::string about =
        "<section class=\"panel\"><h2>About this paper</h2><p>Timed practice in the style of "
        "the real examination. Answers are marked at once and added to your results.</p>"
        "</section>\n";
    return layout(subject.title,
                  hero(subject.title, "Practice questions and mock exams for this subject.") +
                      two_columns(quiz + about, progress_panel(from)));
}

std::string render_exam_index() {
    std::string list = "<section class=\"subjects\">\n";
    for (const Subject& subject : exam_subjects()) {
        // The same address form that render_exam_page puts in its "from" field.
        list += "<a class=\"card\" href=\"/exam?cat=" + std::to_string(subject.category) + "\">" +
                escape_html(subject.title) + "</a>\n";
    }
    list += "</section>\n";
    return layout("Practice", hero("Practice", "Choose a subject to practise.") + list);
}

std::string render_form_result(std::string_view action, const NamedValues& fields,
                               const NamedValues& cookies) {
    NamedValues device;
    for (const std::string_view name : kDeviceFields) {
        // Each device field gets a row even if it did not arrive, and "not sent" tells that apart
        // from a field sent empty. With no break in the loop, the last of several fields with the
        // same name wins.
        std::string value = "not sent";
        for (const auto& [field, received] : fields) {
            if (field == name) value = received;
        }
        device.emplace_back(std::string(name), value);
    }
    // The return address when no "from" field passes the test below.
    std::string from = "/secured-courses";
    for (const auto& [field, received] : fields) {
        // Only a path of this site: "//host" and "/\\host" would lead elsewhere.
        const bool local_path =
            received.size() >= 1 && received[0] == '/' &&
            (received.size() == 1 || (received[1] != '/' && received[1] != '\\'));
        // The last acceptable "from" wins, and a refused one leaves the earlier choice in place:
        // "/user" is taken, "user" and an empty value are not.
        if (field == "from" && local_path) from = received;
    }
    const std::string title = action == "/exam/answer" ? "Answer received" : "Form received";
    const std::string body =
        hero(title, "This is what the site received with your form.") +
        "<section class=\"panel\" id=\"device-fields\"><h2>Device fields</h2>" +
        table_of(device, "", "data-device-field") +
        "</section><section class=\"panel\" id=\"form-fields\"><h2>All form fields</h2>" +
        table_of(fields, "No fields were sent.", "data-field") +
        "</section><section class=\"panel\" id=\"cookies\"><h2>Cookies</h2>" +
        table_of(cookies, "No cookies were sent.", "data-cookie") + "</section><p><a href=\"" +
        escape_html(from) + "\">Return to the page</a></p>\n";
    return layout(title, body);
}

// status must hold "devices", "rejected" and "control", since operator[] on a const object cannot
// supply a missing key.
std::string render_status(const json& status) {
    std::string body = hero("Local platform", "What the platform has received, per device.");
    const json& devices = status["devices"];
    if (devices.empty()) {
        body += "<section class=\"panel\"><p>No heartbeat or time update yet.</p></section>\n";
    }
    for (const auto& [id, device] : devices.items()) body += device_status(id, device);
    if (!status["rejected"].empty()) {
        body += "<section class=\"panel\"><h2>Refused requests</h2><table><tbody>\n";
        for (const json& entry : status["rejected"]) {
            body += "<tr><td>" + clock_time(entry["received_at_ms"].get<std::uint64_t>()) +
                    "</td><td>" + escape_html(entry["path"].get<std::string>()) + "</td><td>" +
                    escape_html(entry["reason"].get<std::string>()) + "</td></tr>\n";
        }
        body += "</tbody></table></section>\n";
    }
    if (!status["control"].empty()) {
        // The rules are escaped after dump, since their strings may contain markup characters; the
        // indent of 2 keeps them readable in the preformatted block.
        body += "<section class=\"panel\"><h2>Test control rules</h2><pre>" +
                escape_html(status["control"].dump(2)) + "</pre></section>\n";
    }
    // The head entry makes the browser reload the page every 3 seconds, so new arrivals show up
    // without a script.
    return layout("Local platform status", body, "<meta http-equiv=\"refresh\" content=\"3\">");
}

// title and lede are plain text, body is finished markup.
std::string render_titled_page(std::string_view title, std::string_view lede,
                               const std::string& body) {
    return layout(title, hero(title, lede) + body);
}

// The path comes in unescaped, and hero escapes the whole sentence.
std::string render_not_found(std::string_view path) {
    return layout("Page not found",
                  hero("Page not found", "There is no page at " + std::string(path) + ".") +
                      "<p><a href=\"/secured-courses\">Browse all courses</a></p>\n");
}

// Only the paths in the table match, and they match exactly, so a request path is never used as an
// embedded file name and the layout template cannot be fetched this way. Any other path gives a
// default Asset.
Asset find_asset(std::string_view path) {
    struct Known {
        std::string_view path;
        std::string_view file;
        std::string_view type;
    };
    static constexpr Known kAssets[] = {
        {"/assets/site.css", "/site.css", "text/css"},
        {"/assets/page.js", "/page.js", "text/javascript"},
        {"/assets/favicon.svg", "/favicon.svg", "image/svg+xml"},
    };
    for (const Known& known : kAssets) {
        if (known.path == path) return {template_text(known.file), known.type};
    }
    return {};
}

}  // namespace sorvik::local_platform
