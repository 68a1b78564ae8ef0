// The live class and the certificate as the stand-in site serves them: the scripts that ask the
// browser for the camera, the microphone and notifications, and the certificate with its Print
// button, each on its own page and nowhere else.
#include <gtest/gtest.h>

#include <string>

#include "platform_fixture.hpp"

namespace sorvik::local_platform::test {
namespace {

class ClassroomTest : public PlatformTest {};

TEST_F(ClassroomTest, TheLiveClassAsksForCameraMicrophoneAndRemindersOnTheLearnersClick) {
    const Page page = get("/live?app=true&token=1");
    ASSERT_EQ(page.status, 200);
    for (const char* part :
         {"id=\"join-class\"", "getUserMedia({video: true, audio: true})", "id=\"self-view-box\"",
          "id=\"class-reminders\"", "Notification.requestPermission()", "typeof RTCPeerConnection",
          // The page says what came of it, for the learner and for tests.
          "joinStatus.dataset.outcome", "reminderStatus.dataset.outcome"})
        EXPECT_NE(page.body.find(part), std::string::npos) << part;
    // Asked from the buttons only, never as the page loads.
    EXPECT_NE(page.body.find("addEventListener('click', async () => {\n        joinStatus"),
              std::string::npos);
}

TEST_F(ClassroomTest, TheCertificatePrintsFromItsButtonWithoutTheSitesFrame) {
    const Page page = get("/certificate?app=true");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<h1>Your Certificate</h1>"), std::string::npos);
    EXPECT_NE(page.body.find("id=\"print-certificate\" onclick=\"window.print()\""),
              std::string::npos);
    EXPECT_NE(page.body.find("@media print"), std::string::npos);
    EXPECT_NE(page.body.find("Demo Learner"), std::string::npos);

    for (const char* results : {"/app-my-results", "/tauri-app-my-results"}) {
        SCOPED_TRACE(results);
        EXPECT_NE(get(results).body.find("href=\"/certificate\""), std::string::npos);
    }
}

TEST_F(ClassroomTest, OtherPagesAskForNothingAndPrintNothing) {
    for (const char* path : {"/secured-courses", "/tauri-news", "/secure-recording", "/user"}) {
        SCOPED_TRACE(path);
        const Page page = get(path);
        ASSERT_EQ(page.status, 200);
        for (const char* part :
             {"getUserMedia", "Notification.", "window.print()", "/certificate\""})
            EXPECT_EQ(page.body.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace sorvik::local_platform::test
