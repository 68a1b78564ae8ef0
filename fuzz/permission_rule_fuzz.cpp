// A permission request from any address for any kinds: only the platform's origin is ever asked or
// answered from the learner's earlier answer, and only for the camera, the microphone or
// notifications; the dialog's question and the line are printable and bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/origin.hpp"
#include "shell/permission_rule.hpp"
#include "text/unicode_text.hpp"

namespace {

void check_text(const std::string& text) {
    if (!sorvik::is_well_formed_utf8(text) || text.size() > 600) std::abort();
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sorvik::shell;
    if (size == 0) return 0;
    // The first byte chooses the kinds and the earlier answers; the rest is the page's address.
    const std::uint8_t choice = data[0];
    const std::string_view uri(reinterpret_cast<const char*>(data + 1), size - 1);
    PermissionKinds kinds;
    for (unsigned i = 0; i < 5; ++i)
        if ((choice >> i) & 1U) kinds.add(PermissionKinds::kAll[i]);
    PermissionAnswers answers;
    if (choice & 0x20) answers.record(uri, kinds, (choice & 0x40) != 0);

    const PermissionDecision decision =
        decide_permission(uri, kinds, "https://learn.example", answers);
    if (decision != PermissionDecision::Deny) {
        if (sorvik::origin_of(uri) != "https://learn.example") std::abort();
        if (kinds.empty() || kinds.has(PermissionKind::Location) ||
            kinds.has(PermissionKind::Other))
            std::abort();
    }
    const PermissionPrompt prompt = permission_prompt(uri, kinds, (choice & 0x80) != 0);
    check_text(prompt.question);
    check_text(prompt.browser_note);
    for (const PermissionOutcome outcome :
         {PermissionOutcome::RefusedWithoutAsking, PermissionOutcome::AllowedByLearner,
          PermissionOutcome::RefusedByLearner, PermissionOutcome::SentToBrowser})
        check_text(permission_line(outcome, uri, kinds));
    return 0;
}
