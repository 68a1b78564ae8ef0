// The page's side of the bridge, in the page's own world on the program's origin: the one object
// `window.sorvik`. Calls and events travel as JSON text in DOM events to the engine's relay (an
// isolated world on WebKitGTK, a document-start script on WebView2), which alone reaches the
// program; each call's promise settles exactly once. Engines that install scripts into every
// document run it everywhere, so it checks itself that it is in the top frame of the program's
// own origin.
(() => {
    'use strict';
    if (location.origin !== '@SORVIK_LOCAL_ORIGIN@' || window.top !== window) return;
    if (Object.prototype.hasOwnProperty.call(window, 'sorvik')) return;

    const pending = new Map();
    let nextId = 1;

    document.addEventListener('sorvik-bridge-answer', (event) => {
        let answer;
        try {
            answer = JSON.parse(event.detail);
        } catch (e) {
            return;
        }
        const call = pending.get(answer.id);
        if (!call) return;
        pending.delete(answer.id);
        if (typeof answer.error === 'string') {
            call.reject(new Error(answer.error));
            return;
        }
        try {
            call.resolve(JSON.parse(answer.value));
        } catch (e) {
            call.reject(new Error('the program answered with malformed JSON'));
        }
    });

    const send = (text) =>
        document.dispatchEvent(new CustomEvent('sorvik-bridge-call', { detail: text }));

    const sorvik = Object.freeze({
        invoke(command, args) {
            return new Promise((resolve, reject) => {
                const id = nextId++;
                let text;
                try {
                    text = JSON.stringify({
                        kind: 'invoke',
                        id,
                        command: String(command),
                        args: args === undefined ? {} : args,
                    });
                } catch (e) {
                    reject(new Error('arguments are not JSON: ' + e.message));
                    return;
                }
                pending.set(id, { resolve, reject });
                send(text);
            });
        },
        emit(event, payload) {
            let text;
            try {
                text = JSON.stringify({
                    kind: 'emit',
                    id: 0,
                    event: String(event),
                    payload: payload === undefined ? null : payload,
                });
            } catch (e) {
                return;
            }
            send(text);
        },
    });

    Object.defineProperty(window, 'sorvik', {
        value: sorvik,
        writable: false,
        configurable: false,
        enumerable: true,
    });
})();
