// The bridge's relay on WebView2: it carries the calls and events of `window.sorvik` (DOM events
// of the page) to the program as web messages and the program's answers back. Web messages have
// no reply of their own, so each call goes out with a ticket ("<ticket> <message>") and the
// answer names the ticket; the page's own call ids stay in the page. The runtime installs this
// script into every document, so it checks that it is in the top frame of the program's origin;
// the program checks the sender of every message again.
(() => {
    'use strict';
    if (location.origin !== '@SORVIK_LOCAL_ORIGIN@' || window.top !== window) return;
    const webview = window.chrome && window.chrome.webview;
    if (!webview) return;

    const calls = new Map();  // ticket → the page's call id
    let nextTicket = 1;

    document.addEventListener('sorvik-bridge-call', (event) => {
        const text = event.detail;
        if (typeof text !== 'string') return;
        let id;
        try {
            id = JSON.parse(text).id;
        } catch (e) {
            return;
        }
        const ticket = nextTicket++;
        calls.set(ticket, id);
        webview.postMessage(ticket + ' ' + text);
    });

    webview.addEventListener('message', (event) => {
        if (typeof event.data !== 'string') return;
        let answer;
        try {
            answer = JSON.parse(event.data);
        } catch (e) {
            return;
        }
        if (!answer || !calls.has(answer.ticket)) return;
        const id = calls.get(answer.ticket);
        calls.delete(answer.ticket);
        const settled = typeof answer.error === 'string'
            ? { id, error: answer.error }
            : { id, value: typeof answer.value === 'string' ? answer.value : 'null' };
        document.dispatchEvent(new CustomEvent('sorvik-bridge-answer', { detail: JSON.stringify(settled) }));
    });
})();
