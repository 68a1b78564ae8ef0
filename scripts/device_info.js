(function () {
    'use strict';
    // Only the program's own pages and the platform's receive the identity.
    const identityOrigins = __IDENTITY_ORIGINS__;
    let identityPage = false;
    for (let i = 0; i < identityOrigins.length; i++) {
        if (identityOrigins[i] === location.origin) identityPage = true;
    }
    if (!identityPage) return;

    const deviceInfo = __DEVICE_INFO__;

    // The script comes back every few seconds into the same document. The first run installs the
    // wrappers, listeners, observer and timer; later runs find them here and only refresh values,
    // so every request carries each identity header exactly once.
    const marker = '__sorvikDeviceInjection';
    let state = window[marker];
    const firstRun = !state;
    if (firstRun) {
        state = { deviceInfo, lastActivity: Date.now(), observer: null };
        Object.defineProperty(window, marker, { value: state, enumerable: false });
    }
    state.deviceInfo = deviceInfo;

    // The identity under the names the platform's pages read, in session storage and as cookies
    // alike (session storage also holds the whole record).
    const storedIdentity = [
        ['tauri_device_id', deviceInfo.device_id],
        ['tauri_device_type', deviceInfo.device_type],
        ['tauri_device_os', deviceInfo.os],
        ['tauri_app_version', deviceInfo.app_version],
        ['is_tauri_app', 'true'],
    ];

    // Every run leaves the identity where the platform's pages read it. A later run writes only
    // what differs, so a page nobody touches is not woken by its own storage and cookies.
    try {
        [['tauri_device_info', JSON.stringify(deviceInfo)], ...storedIdentity].forEach(([key, value]) => {
            if (sessionStorage.getItem(key) !== value) sessionStorage.setItem(key, value);
        });
    } catch (e) {
        console.error('SessionStorage error:', e);
    }

    // The first run in a document writes every cookie, which renews its year; later runs only
    // those whose value the document no longer has. A cookie the engine refuses is left out; the
    // others are still set.
    const cookiesNow = {};
    if (!firstRun) {
        document.cookie.split(';').forEach((pair) => {
            const eq = pair.indexOf('=');
            if (eq > 0) cookiesNow[pair.slice(0, eq).trim()] = pair.slice(eq + 1);
        });
    }
    storedIdentity.forEach(([name, value]) => {
        if (cookiesNow[name] === String(value)) return;
        try {
            document.cookie = `${name}=${value}; path=/; max-age=31536000`;
        } catch (e) {
            console.error('Cookie refused:', e);
        }
    });

    // Custom headers or fields sent elsewhere would leak the device id to third parties and force
    // CORS preflights that they refuse.
    function aimedAtIdentityOrigin(address) {
        let origin;
        try {
            origin = new URL(address, document.baseURI).origin;
        } catch (e) {
            return false;
        }
        if (origin === location.origin) return true;
        for (let i = 0; i < identityOrigins.length; i++) {
            if (identityOrigins[i] === origin) return true;
        }
        return false;
    }

    // The device id comes from a file the user can edit. A value the engine refuses as a header
    // (a line break, say) would make it fail the page's whole request, so such a header is left
    // out and the request goes on with the others.
    function identityHeaders() {
        const d = state.deviceInfo;
        return [
            ['X-Device-ID', d.device_id],
            ['X-Device-Type', d.device_type],
            ['X-Device-OS', d.os],
            ['X-App-Version', d.app_version],
            ['X-Is-Tauri-App', 'true'],
        ].filter(([name, value]) => {
            try {
                new Headers([[name, value]]);
                return true;
            } catch (e) {
                return false;
            }
        });
    }

    function injectIntoForm(form) {
        if (!form || form.hasAttribute('data-device-injected')) return;
        const action = form.getAttribute('action');
        if (!aimedAtIdentityOrigin(action ? action : document.URL)) return;
        const d = state.deviceInfo;
        const fields = [
            ['device_id', d.device_id],
            ['device_type', d.device_type],
            ['device_os', d.os],
            ['app_version', d.app_version],
            ['is_tauri_app', 'true'],
        ];
        fields.forEach(([name, value]) => {
            let input = form.querySelector(`input[name="${name}"]`);
            if (!input) {
                input = document.createElement('input');
                input.type = 'hidden';
                input.name = name;
                input.value = value;
                form.appendChild(input);
            } else {
                input.value = value;
            }
        });
        form.setAttribute('data-device-injected', 'true');
        console.log('Device info injected into form:', form.id || form.className || form.action || 'form');
    }

    // The once-a-second pass looks again only at forms it has not seen with their present action:
    // a page with a hundred forms that stay as they are costs what one with three does. It walks
    // the forms only after the document changed (a node added anywhere, an action rewritten), which
    // is when one of them can be new to it; a page that stays as it is costs nothing per tick.
    if (firstRun) {
        state.formsSeen = new WeakMap();
        state.formsChanged = true;
        new MutationObserver(() => {
            state.formsChanged = true;
        }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['action'] });
    }
    function injectIntoAllForms() {
        if (!state.formsChanged) return;
        state.formsChanged = false;
        const forms = document.forms;
        for (let i = 0; i < forms.length; i++) {
            const form = forms[i];
            const action = form.getAttribute('action');
            if (state.formsSeen.get(form) === action) continue;
            state.formsSeen.set(form, action);
            injectIntoForm(form);
        }
    }

    injectIntoAllForms();

    if (firstRun && document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', injectIntoAllForms);
    }

    // Run at document start, the script finds no body: it then watches the whole document, so that
    // forms get their fields as the parser leaves them. One the parser is still inside may yet
    // receive inputs of the page's own, so it waits for DOMContentLoaded.
    function parserInside(form) {
        if (document.readyState !== 'loading') return false;
        let last = document.documentElement;
        while (last && last.lastChild) last = last.lastChild;
        return !!last && form.contains(last);
    }

    if (!state.observer) {
        state.observer = new MutationObserver((mutations) => {
            let found = false;
            mutations.forEach((mutation) => {
                mutation.addedNodes.forEach((node) => {
                    if (node.nodeName === 'FORM') {
                        if (!parserInside(node)) injectIntoForm(node);
                        found = true;
                    } else if (node.querySelectorAll) {
                        const forms = node.querySelectorAll('form');
                        if (forms.length > 0) {
                            forms.forEach((form) => parserInside(form) || injectIntoForm(form));
                            found = true;
                        }
                    }
                });
            });
            if (found) console.log('Injected device info into dynamically added forms');
        });
        state.observer.observe(document.body || document, { childList: true, subtree: true });
    }

    if (firstRun) {
        const previousFetch = window.fetch;
        window.fetch = function (resource, options) {
            const isRequest = typeof Request !== 'undefined' && resource instanceof Request;
            let address;
            try {
                address = isRequest ? resource.url : String(resource);
            } catch (e) {
                return previousFetch.call(this, resource, options);
            }
            if (!aimedAtIdentityOrigin(address)) return previousFetch.call(this, resource, options);

            if (!options) options = {};
            // The page's request goes out whatever happens here: a header container that cannot
            // be changed (a frozen object, a response's headers) keeps what it has.
            try {
                const own = options.headers !== undefined ? options.headers : isRequest ? resource.headers : undefined;
                if (own instanceof Headers) {
                    // A Request's own header list is copied, never changed under its owner.
                    const headers = own === (isRequest ? resource.headers : null) ? new Headers(own) : own;
                    identityHeaders().forEach(([name, value]) => {
                        try {
                            headers.set(name, value);
                        } catch (e) {
                            // left as the page had it
                        }
                    });
                    options.headers = headers;
                } else if (Array.isArray(own)) {
                    const names = identityHeaders().map(([name]) => name.toLowerCase());
                    const kept = own.filter((pair) => !(pair && names.includes(String(pair[0]).toLowerCase())));
                    options.headers = kept.concat(identityHeaders());
                } else {
                    if (!own || typeof own !== 'object') options.headers = {};
                    const headers = options.headers;
                    identityHeaders().forEach(([name, value]) => {
                        Object.keys(headers).forEach((key) => {
                            if (key.toLowerCase() === name.toLowerCase()) delete headers[key];
                        });
                        headers[name] = value;
                    });
                }
            } catch (e) {
                console.error('Device headers not added:', e);
            }
            return previousFetch.call(this, resource, options);
        };

        const requestTargets = new WeakMap();
        const previousOpen = XMLHttpRequest.prototype.open;
        const previousSend = XMLHttpRequest.prototype.send;
        XMLHttpRequest.prototype.open = function (method, url) {
            let identity = false;
            try {
                identity = aimedAtIdentityOrigin(String(url));
            } catch (e) {
                identity = false;
            }
            requestTargets.set(this, identity);
            return previousOpen.apply(this, arguments);
        };
        XMLHttpRequest.prototype.send = function (body) {
            // Once per open: a second send of the same request adds nothing.
            if (requestTargets.get(this) === true) {
                requestTargets.delete(this);
                identityHeaders().forEach(([name, value]) => {
                    try {
                        this.setRequestHeader(name, value);
                    } catch (e) {
                        // a value the engine refuses: the request goes without it
                    }
                });
            }
            return previousSend.apply(this, arguments);
        };
    }

    state.lastActivity = Date.now();
    if (firstRun) {
        const updateActivity = function () {
            state.lastActivity = Date.now();
            if (window.__tauri__ && window.__tauri__.event) {
                window.__tauri__.event.emit('user-activity', { timestamp: state.lastActivity });
            }
        };
        ['click', 'keypress', 'scroll', 'touchstart', 'mousemove'].forEach((type) => {
            document.addEventListener(type, updateActivity, { passive: true });
        });
    }

    // Rewriting an attribute with its own value still makes WebKit restyle the whole document, and
    // this runs every few seconds for the life of the page.
    const root = document.documentElement;
    if (root.getAttribute('data-tauri-app') !== 'true') root.setAttribute('data-tauri-app', 'true');
    if (root.getAttribute('data-device-id') !== deviceInfo.device_id) {
        root.setAttribute('data-device-id', deviceInfo.device_id);
    }

    if (firstRun) setInterval(injectIntoAllForms, 1000);

    if (firstRun) console.log('Persistent device injection complete:', deviceInfo);
})();
