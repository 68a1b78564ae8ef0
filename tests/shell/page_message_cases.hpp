// What a page can put into the bridge besides what window.sorvik sends, and what each is answered
// with: the same table for every engine's bridge, so that each is held to the same answers.
#pragma once

#include <string>
#include <vector>

namespace sorvik::test {

struct PageMessageCase {
    int id;              // the call id inside the text, for engines whose page side matches by it
    std::string text;    // the message as the page sends it
    std::string answer;  // "value", or "error: " and the error text
};

// The last one nests a member 120,000 levels deep, which any recursive step on the value would
// not survive. Only the third reaches a command: "get_device_info".
inline std::vector<PageMessageCase> page_message_cases() {
    const std::string malformed = "error: malformed page call";
    std::string deep;
    for (int i = 0; i < 120000; ++i) deep += "{\"a\":";
    deep += "0";
    deep.append(120000, '}');
    return {
        {1, R"({"id":1,"kind":5})", malformed},
        {2, R"({"id":2,"kind":"invoke","command":5})", malformed},
        {3, R"({"id":3,"kind":"invoke","command":"get_device_info","args":{}} )", "value"},
        {4, R"({"id":4,"kind":"invoke","command":"\ud800"})", malformed},
        {-5, R"({"id":-5,"kind":"invoke","command":"get_device_info"})", malformed},
        {6, R"({"id":6,"kind":"emit","event":null})", malformed},
        {7,
         R"({"id":7,"kind":"invoke","command":"save_local_time_data","args":{"timeData":)"
         R"({"device_id":"d","sessions":[],"last_sync":0,"total_unsync_time":0,"extra":)" +
             deep + "}}}",
         malformed + ": nested deeper than 64 levels"},
    };
}

}  // namespace sorvik::test
