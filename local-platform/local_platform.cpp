/*
 * Runs an HTTP server on the loopback address that plays the site and its client endpoints. start
 * registers the special routes before the catch-all ones, binds the port and hands the accept loop
 * to a thread; get and post then choose a handler by path. Answers that tests can steer are
 * prepared first and sent through respond, which waits on the control board and applies the path's
 * rule. The server's threads share the records, request log and rules, and one control request can
 * clear all three.
 */
#include "local_platform.hpp"

#include <httplib.h>

#include <chrono>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "assignment.hpp"
#include "control.hpp"
#include "course_notes.hpp"
#include "learner.hpp"
#include "media_response.hpp"
#include "net/http_client.hpp"
#include "pages.hpp"
#include "records.hpp"
#include "site.hpp"

namespace sorvik::local_platform {
namespace {

using nlohmann::json;

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";

// The identity headers a page's own request is expected to carry, in the order they are shown.
constexpr const char* kIdentityHeaders[] = {"X-Device-ID", "X-Device-Type", "X-Device-OS",
                                            "X-App-Version", "X-Is-Tauri-App"};

std::uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// httplib files the peer's address among the headers; those are not what the client sent.
bool peer_note(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

// Repeated headers collapse into one entry here, the last one read winning; the request log keeps
// them apart.
HeaderMap sent_headers(const httplib::Request& req) {
    HeaderMap headers;
    for (const auto& [name, value] : req.headers) {
        if (!peer_note(name)) headers[name] = value;
    }
    return headers;
}

struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = kHtml;
};

// A stable, plausible figure per page so the progress panel does not jump between refreshes.
json progress_for(std::string_view page) {
    // The total runs from 12 to 36, so the division is never by zero, and the modulus keeps `done`
    // from passing it. A seed of 60 gives 12 + 10 = 22 lessons, 2 % 23 = 2 done and 200 / 22 = 9
    // percent. The hash is only sure to repeat within one run of the program.
    const std::size_t seed = std::hash<std::string_view>{}(page);
    const int total = 12 + static_cast<int>(seed % 25);
    const int done = static_cast<int>((seed / 25) % static_cast<std::size_t>(total + 1));
    return {{"lessons_done", done}, {"lessons_total", total}, {"percent", done * 100 / total}};
}

}  // namespace

// Handlers on the server's threads refer to this object, so it has to stay at one address and
// outlive them. The listener must be joined before it is destroyed, since destroying a joinable
// std::thread ends the program.
struct LocalPlatform::Impl {
    Options options;
    httplib::Server server;
    ControlBoard control;
    PlatformRecords records;
    RequestLog requests;
    std::thread listener;
    int port = 0;
    bool stopped = false;

    void log(const std::string& line) const {
        if (options.log) options.log(line);
    }

    // The answer the rule for the path makes of the normal one: its status and body swapped.
    static Answer steered(const ControlRule& rule, Answer normal) {
        // A status that accepted() turns down, set without a body, gets a plain-text failure
        // message in place of the normal body. An accepted one keeps the normal body and changes
        // just the number.
        if (rule.status && !accepted(*rule.status) && !rule.body) {
            normal = {*rule.status, "Simulated failure: " + net::status_text(*rule.status), kText};
        }
        if (rule.status) normal.status = *rule.status;
        // The content type becomes plain text along with the body, even where the normal answer is
        // JSON or HTML.
        if (rule.body) normal = {normal.status, *rule.body, kText};
        return normal;
    }

    // Every answer that tests can steer goes through here: the rule for the path may delay it,
    // hold it, or swap its status and body.
    void respond(httplib::Response& res, const ControlRule& rule, Answer normal) {
        // Blocks this server thread for as long as the rule asks, before anything is written to
        // the response.
        switch (control.hold(rule)) {
            case HoldOutcome::released:
                res.status = 503;
                res.set_content("Released without an answer", kText);
                return;
            case HoldOutcome::busy:
                res.status = 503;
                res.set_content("Too many requests are being held", kText);
                return;
            case HoldOutcome::answer:
                break;
        }
        const Answer answer = steered(rule, std::move(normal));
        res.status = answer.status;
        res.set_content(answer.body, answer.content_type.c_str());
    }

    // The status to put on record before the answer goes out; 0 stands for a request that the rule
    // leaves unanswered.
    static int planned_status(const ControlRule& rule, int normal) {
        return rule.never_answer ? 0 : rule.status.value_or(normal);
    }

    void heartbeat(const httplib::Request& req, httplib::Response& res) {
        // Copied once and used for both the recorded status and the answer, so a control command
        // arriving in between cannot make the two disagree.
        const ControlRule rule = control.rule_for(req.path);
        const auto body = parse_heartbeat(req.body);
        if (!body) {
            refuse(req, res, rule, body.error());
            return;
        }
        const int status = planned_status(rule, 200);
        // Recorded before respond waits, so a delayed or unanswered heartbeat already shows on the
        // status page while its client is still waiting.
        records.add_heartbeat(*body, sent_headers(req), status, now_ms());
        log("heartbeat from " + body->device_id + " (answer " + std::to_string(status) + ")");
        const json answer = {{"status", "ok"},
                             {"message", "Heartbeat received"},
                             {"device_id", body->device_id},
                             {"server_time", now_ms()}};
        respond(res, rule, {200, answer.dump(), kJson});
    }

    void bulk_update(const httplib::Request& req, httplib::Response& res) {
        const ControlRule rule = control.rule_for(req.path);
        const auto body = parse_bulk_update(req.body);
        if (!body) {
            refuse(req, res, rule, body.error());
            return;
        }
        const int status = planned_status(rule, 200);
        const json ack = {{"status", "ok"},
                          {"message", "Time data received"},
                          {"device_id", body->device_id},
                          {"sessions_received", body->sessions.size()},
                          {"total_time", body->total_time}};
        const Answer normal{200, ack.dump(), kJson};
        // A client that lost the answer to an update sends it again under the same key; the
        // platform already has it, so the repeat gets the first answer and adds nothing.
        const std::string key = req.get_header_value("Idempotency-Key");
        // Stored with the update under its key, so a repeat is given the answer as the rule shaped
        // it the first time, not the normal one.
        const Answer planned = steered(rule, normal);
        const auto earlier =
            records.add_bulk_update(*body, sent_headers(req), status, now_ms(), key,
                                    {planned.status, planned.body, planned.content_type});
        if (earlier) {
            log("time update from " + body->device_id + " repeats the one with key " + key +
                ": not counted");
            // A repeat still obeys the rule in force now: respond can delay it, hold it or replace
            // its status and body.
            respond(res, rule, {earlier->status, earlier->body, earlier->content_type});
            return;
        }
        log("time update from " + body->device_id + ": " + std::to_string(body->total_time) +
            " s in " + std::to_string(body->sessions.size()) + " sessions (answer " +
            std::to_string(status) + ")");
        // Takes the unsteered answer because respond applies the rule itself.
        respond(res, rule, normal);
    }

    // Records the rejection and sends a 400 through respond, so the path's rule applies to bad
    // requests too: with a rule of status 500 the client sees 500, while the reason is still on
    // record.
    void refuse(const httplib::Request& req, httplib::Response& res, const ControlRule& rule,
                const std::string& reason) {
        records.add_rejected(req.path, reason, now_ms());
        log("refused " + req.path + ": " + reason);
        const json answer = {{"status", "error"}, {"message", reason}};
        respond(res, rule, {400, answer.dump(), kJson});
    }

    // Answers directly and not through respond; otherwise a default rule that never answers would
    // also hold the request meant to lift it.
    void control_request(const httplib::Request& req, httplib::Response& res) {
        const auto command = parse_control(req.body);
        if (!command) {
            res.status = 400;
            res.set_content(json{{"status", "error"}, {"message", command.error()}}.dump(), kJson);
            return;
        }
        // Runs before apply, so a command with both a reset and a rule empties the records and the
        // log and then leaves just the new rule in place.
        if (command->reset) {
            records.clear();
            requests.clear();
        }
        control.apply(*command);
        res.set_content(json{{"status", "ok"}, {"rules", control.to_json()}}.dump(), kJson);
    }

    json status() const {
        json out = records.to_json();
        out["control"] = control.to_json();
        return out;
    }

    void form_post(const httplib::Request& req, httplib::Response& res) {
        NamedValues fields;
        // httplib puts URL-encoded and query values in `params` and multipart parts in `files`;
        // gathering both shows the fields whichever encoding the form used.
        for (const auto& [name, value] : req.params) fields.emplace_back(name, value);
        for (const auto& [name, file] : req.files) fields.emplace_back(name, file.content);
        const NamedValues cookies = parse_cookies(req.get_header_value("Cookie"));
        respond(res, control.rule_for(req.path),
                {200, with_learner(render_form_result(req.path, fields, cookies),
                                   req.get_header_value("Cookie"))});
    }

    void progress(const httplib::Request& req, httplib::Response& res) {
        json headers = json::object();
        for (const char* name : kIdentityHeaders) {
            // A header that was not sent appears as null, which keeps it distinct from one sent
            // with an empty value.
            headers[name] = req.has_header(name) ? json(req.get_header_value(name)) : json(nullptr);
        }
        const std::string page = req.get_param_value("page");
        const json answer = {
            {"page", page}, {"progress", progress_for(page)}, {"headers", headers}};
        respond(res, control.rule_for(req.path), {200, answer.dump(), kJson});
    }

    Answer page(const httplib::Request& req) const {
        // Dereferenced without a check, so find_page must go on knowing this address.
        if (req.path == "/") return {200, render_site_page(*find_page("/secured-courses"))};
        if (const SitePage* found = find_page(req.path)) return {200, render_site_page(*found)};
        if (req.path == "/exam") {
            const std::string cat = req.get_param_value("cat");
            for (const Subject& subject : exam_subjects()) {
                // Compared as text, so no number has to be parsed: for category 7, "7" matches
                // while "07" and "7x" do not.
                if (std::to_string(subject.category) == cat) {
                    return {200, render_exam_page(subject)};
                }
            }
            // The index is shown both when no category was asked for and when the category is
            // unknown; only the status, 200 or 404, tells them apart.
            return {cat.empty() ? 200 : 404, render_exam_index()};
        }
        return {404, render_not_found(req.path)};
    }

    // The order decides what a rule can reach. Assets, lecture files, the status pages, the
    // request list and sign-in are answered before any rule is looked up, so they work even under
    // a default rule that never answers. The progress call and the site's pages, including the
    // not-found page, go through respond.
    void get(const httplib::Request& req, httplib::Response& res) {
        if (const Asset asset = find_asset(req.path); !asset.bytes.empty()) {
            res.set_content(std::string(asset.bytes), std::string(asset.content_type));
            return;
        }
        if (answer_lecture_file(req, res)) return;
        if (req.path == "/status") {
            res.set_content(render_status(status()), kHtml);
            return;
        }
        if (req.path == "/status.json") {
            res.set_content(status().dump(), kJson);
            return;
        }
        if (req.path == "/__requests") {
            res.set_content(requests.to_json().dump(), kJson);
            return;
        }
        if (req.path == "/api/progress") {
            progress(req, res);
            return;
        }
        if (answer_sign_in(req, res)) return;
        Answer answer = page(req);
        answer.body = with_learner(std::move(answer.body), req.get_header_value("Cookie"));
        respond(res, control.rule_for(req.path), std::move(answer));
    }

    // The two client endpoints and the three forms end in respond and so obey the rules; control,
    // sign-in and the final 404 are answered directly.
    void post(const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/tauri/heartbeat") return heartbeat(req, res);
        if (req.path == "/tauri/bulk-time-update") return bulk_update(req, res);
        if (req.path == "/__control") return control_request(req, res);
        if (req.path == "/search" || req.path == "/exam/answer" ||
            req.path == "/user/preferences") {
            return form_post(req, res);
        }
        if (answer_sign_in(req, res)) return;
        res.status = 404;
        res.set_content(render_not_found(req.path), kHtml);
    }
};

Result<std::unique_ptr<LocalPlatform>> LocalPlatform::start(Options options) {
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    // The handlers capture this reference, which stays valid when the unique_ptr is moved at the
    // end, because the object itself does not move.
    Impl& self = *impl;
    // httplib tries handlers in the order they were added, so these routes must come before the
    // ".*" ones, which match every path.
    serve_assignment(self.server);
    serve_course_notes(self.server, self.control);
    self.server.Get(".*", [&self](const auto& req, auto& res) { self.get(req, res); });
    self.server.Post(".*", [&self](const auto& req, auto& res) { self.post(req, res); });
    self.server.set_post_routing_handler(
        [](const auto& req, auto& res) { mend_content_range(req, res); });
    // Called once a request has its answer (preflights too); the tooling's own calls stay out.
    self.server.set_logger([&self](const httplib::Request& req, const httplib::Response&) {
        // The second prefix covers both /status and /status.json.
        if (req.path.starts_with("/__") || req.path.starts_with("/status")) return;
        std::vector<std::pair<std::string, std::string>> headers;
        for (const auto& [name, value] : req.headers) {
            if (!peer_note(name)) headers.emplace_back(name, value);
        }
        self.requests.add(req.method, req.target, std::move(headers), now_ms());
    });
    // Each held request occupies a thread; leave room for the pages, status and control.
    self.server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // httplib's default SO_REUSEPORT would let a second platform share the port with a stale one
    // and split the requests between them.
    self.server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // An idle connection is noticed only when its keep-alive wait ends, and stopping waits for it.
    self.server.set_keep_alive_timeout(1);
    // A request that stalls halfway gives up its thread after two seconds without data, which also
    // limits how long stopping waits for it.
    self.server.set_read_timeout(2, 0);

    const int requested = self.options.port;
    if (requested < 0 || requested > 65535) {
        return make_error("port must be from 0 to 65535, got " + std::to_string(requested));
    }
    if (requested == 0) {
        // Binding here and not on the listener thread means the chosen port is known, and a
        // failure can be returned, before start ends. Port 0 asks the system for any free one.
        self.port = self.server.bind_to_any_port("127.0.0.1");
    } else if (self.server.bind_to_port("127.0.0.1", requested)) {
        self.port = requested;
    }
    // Catches both failures: bind_to_any_port gives a negative number, and a failed bind_to_port
    // leaves the port at its initial 0.
    if (self.port <= 0) {
        return make_error("cannot listen on 127.0.0.1:" + std::to_string(requested));
    }
    self.listener = std::thread([&self] { self.server.listen_after_bind(); });
    // stop() does nothing until the accept loop runs, so a quick stop must not race its start.
    for (int i = 0; i < 5'000 && !self.server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::unique_ptr<LocalPlatform>(new LocalPlatform(std::move(impl)));
}

LocalPlatform::LocalPlatform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LocalPlatform::~LocalPlatform() {
    stop();
}

int LocalPlatform::port() const {
    return impl_->port;
}

std::string LocalPlatform::base_url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

// Safe to repeat: the destructor calls it again after an explicit stop and returns at once. The
// flag is a plain bool, so two threads must not call this at the same time.
void LocalPlatform::stop() {
    if (impl_->stopped) return;
    impl_->stopped = true;
    // Has to come before the join. The accept loop ends only when the pool's threads have
    // finished, and a request under a never-answer rule would keep its thread waiting. The board
    // stays shut, so a request that arrives late is not held either.
    impl_->control.shut_down();
    impl_->server.stop();
    if (impl_->listener.joinable()) impl_->listener.join();
}

}  // namespace sorvik::local_platform
