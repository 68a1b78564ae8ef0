// The bridge's isolated world: the only place where the program's message handler exists. It is
// installed for the top frame of the program's own origin, so no platform page and no frame can
// reach the handler; this world relays the page's DOM events and the program's answers.
(() => {
    'use strict';
    if (location.origin !== '@SORVIK_LOCAL_ORIGIN@' || window.top !== window) return;
    const handler = window.webkit.messageHandlers.sorvik;

    const answer = (message) =>
        document.dispatchEvent(
            new CustomEvent('sorvik-bridge-answer', { detail: JSON.stringify(message) }));

    document.addEventListener('sorvik-bridge-call', (event) => {
        const text = event.detail;
        if (typeof text !== 'string') return;
        let id;
        try {
            id = JSON.parse(text).id;
        } catch (e) {
            return;
        }
        handler.postMessage(text).then(
            (value) => answer({ id, value: typeof value === 'string' ? value : 'null' }),
            (error) =>
                answer({ id, error: error && error.message !== undefined ? String(error.message) : String(error) }));
    });
})();
