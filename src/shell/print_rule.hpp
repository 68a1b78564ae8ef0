// Which pages the window prints: the platform's (a certificate, a receipt), from the page's own
// window.print() or the learner's Ctrl+P; never the program's own dashboard, nor another site the
// window happens to show. Decided once for every engine.
#pragma once

#include <string>
#include <string_view>

namespace sorvik::shell {

// `platform_origin` as configured; empty: nothing prints.
bool page_prints(std::string_view page_uri, std::string_view platform_origin);

// "Print refused: sorvik://localhost is not a page of the platform", naming the origin only.
std::string print_refused_line(std::string_view page_uri);

}  // namespace sorvik::shell
