// The lecture's files over HTTP, in parts as media players ask for them.
#pragma once

#include <httplib.h>

namespace sorvik::local_platform {

// Answers a GET or HEAD for one of the lecture's files; false for any other address.
bool answer_lecture_file(const httplib::Request& req, httplib::Response& res);

// cpp-httplib cuts the body to the requested range after the handler has run, but names the
// range as asked, so "bytes=0-99999" of a 1,000-byte file claims bytes that do not exist, and a
// range past the end gets "bytes 5000-999/1000". Once the answer is made, this names the bytes it
// holds instead. For the lecture's files and a single range; several are left as httplib makes
// them.
void mend_content_range(const httplib::Request& req, httplib::Response& res);

}  // namespace sorvik::local_platform
