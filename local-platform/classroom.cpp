/*
 * Holds fixed HTML panels and picks one by page path. The live-class panel carries its own inline
 * script, placed after the elements it looks up, since it runs as soon as the parser reaches it.
 * Its two buttons put their result in a status line's text and its data-outcome: 'granted', or
 * else the error's name for the camera and the browser's answer for notifications. The certificate
 * panel brings its own print style, which hides the direct children of the layout's div other than
 * the certificate, so inside that layout the section must stay a direct child to print.
 */
#include "classroom.hpp"

namespace sorvik::local_platform {
namespace {

// getUserMedia on the learner's click, with what came of it on the page: a preview of the
// picture, or the error's name and message. Whether the browser can hold a live call at all
// (WebRTC) is shown beside it.
constexpr std::string_view kLiveClass = R"html(<section class="panel live-class" id="live-class">
<h2>Join the class</h2>
<p>Tutors and learners see and hear each other: the class needs your camera and microphone.</p>
<p><button type="button" id="join-class">Join with camera and microphone</button>
<button type="button" id="class-reminders">Remind me before each class</button></p>
<p id="live-video" data-webrtc=""></p>
<p id="join-status" role="status"></p>
<p id="reminder-status" role="status"></p>
<div id="self-view-box"></div>
<script>
(function () {
    'use strict';
    const live = typeof RTCPeerConnection === 'function';
    const liveLine = document.getElementById('live-video');
    liveLine.dataset.webrtc = String(live);
    liveLine.textContent = live ? 'This browser can take part in live video.'
                                : 'This browser cannot take part in live video (no WebRTC).';
    const joinStatus = document.getElementById('join-status');
    document.getElementById('join-class').addEventListener('click', async () => {
        joinStatus.textContent = 'Asking for your camera and microphone…';
        try {
            const stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
            // Made only now: the page holds no player until there is a picture to show.
            const preview = document.createElement('video');
            Object.assign(preview, {id: 'self-view', autoplay: true, muted: true, playsInline: true,
                                    width: 320, height: 240, srcObject: stream});
            document.getElementById('self-view-box').replaceChildren(preview);
            joinStatus.dataset.outcome = 'granted';
            joinStatus.textContent = 'Camera and microphone on: ' +
                stream.getTracks().map((t) => t.kind).join(' and ') + '.';
        } catch (error) {
            joinStatus.dataset.outcome = error.name;
            joinStatus.textContent = 'No camera or microphone: ' + error.name + ' (' + error.message + ')';
        }
    });
    const reminderStatus = document.getElementById('reminder-status');
    document.getElementById('class-reminders').addEventListener('click', async () => {
        const answer = await Notification.requestPermission();
        reminderStatus.dataset.outcome = answer;
        if (answer === 'granted') {
            new Notification('Live class reminder', {body: 'Financial Management starts at 18:00.'});
            reminderStatus.textContent = 'Reminders on.';
        } else {
            reminderStatus.textContent = 'Reminders are off (' + answer + ').';
        }
    });
})();
</script>
</section>
)html";

// The certificate as it prints: the site's header, footer and side column stay off the paper.
constexpr std::string_view kCertificate = R"html(<style>
.certificate { text-align: center; padding: 32px 24px; border: 6px double #5a4a8a; }
.certificate h2 { font-size: 1.8rem; margin: 8px 0 16px; }
.certificate .name { font-size: 1.5rem; font-weight: 600; }
@media print {
    .site-header, .site-footer, aside, .hero, .no-print, #tauri-floating-nav,
    .layout > div > :not(.certificate) { display: none !important; }
    .certificate { border-color: #000; }
}
</style>
<section class="panel certificate" id="certificate">
<p>Sorvik Learning certifies that</p>
<p class="name">Demo Learner</p>
<h2>Certificate Level: Accounting</h2>
<p>passed with 81 % on 12 March 2025</p>
<p>Certificate number SL-2025-000481</p>
</section>
<p class="no-print"><button type="button" id="print-certificate" onclick="window.print()">Print certificate</button></p>
)html";

// Its link leads to the path under which classroom_panel gives the certificate itself, so the two
// have to change together.
constexpr std::string_view kCertificateLink = R"html(<section class="panel" id="certificate-link">
<h2>Your certificate</h2>
<p><a href="/certificate">View and print your Certificate Level certificate</a></p>
</section>
)html";

}  // namespace

// Matches the path exactly, so "/live/" or "/live?x=1" gets nothing; a caller has to pass the bare
// path. The result is the caller's own copy of a constant, with nothing from the request put into
// it, so there is nothing here to escape.
std::string classroom_panel(std::string_view page_path) {
    if (page_path == "/live") return std::string(kLiveClass);
    if (page_path == "/certificate") return std::string(kCertificate);
    // Both results paths get the same link and not the certificate, so the certificate's print
    // rules do not come with this panel.
    if (page_path == "/app-my-results" || page_path == "/tauri-app-my-results")
        return std::string(kCertificateLink);
    // An empty string stands for no panel; it is not an error, so a caller can append the result
    // without testing it.
    return {};
}

}  // namespace sorvik::local_platform
