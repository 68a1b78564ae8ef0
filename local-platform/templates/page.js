// Every page asks the site for the learner's progress, the way the real site's pages call its own
// API, and shows which identity headers that request carried. It asks again every few seconds:
// the desktop client may hand the page its device identity only after the first request.
(function () {
    'use strict';
    const panel = document.getElementById('device-headers');
    if (!panel) return;
    const progress = document.getElementById('progress');
    const names = ['X-Device-ID', 'X-Device-Type', 'X-Device-OS', 'X-App-Version', 'X-Is-Tauri-App'];

    function show(answer) {
        panel.replaceChildren();
        names.forEach((name) => {
            const term = document.createElement('dt');
            term.textContent = name;
            const value = document.createElement('dd');
            const received = answer.headers[name];
            value.textContent = received === null ? 'not sent' : received;
            value.dataset.header = name;
            if (received === null) value.className = 'missing';
            panel.append(term, value);
        });
        const p = answer.progress;
        const bar = document.createElement('div');
        bar.className = 'progress-bar';
        const fill = document.createElement('span');
        fill.style.width = p.percent + '%';
        bar.append(fill);
        const line = document.createElement('p');
        line.textContent = `${p.lessons_done} of ${p.lessons_total} lessons done (${p.percent} %)`;
        progress.replaceChildren(line, bar);
    }

    function ask() {
        fetch('/api/progress?page=' + encodeURIComponent(panel.dataset.page))
            .then((response) => response.json())
            .then(show)
            .catch((error) => {
                progress.textContent = 'Progress is not available: ' + error;
            });
    }

    ask();
    setInterval(ask, 5000);
})();
