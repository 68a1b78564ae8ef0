let lastUrl = location.href;

setInterval(() => {
    const currentUrl = location.href;
    if (currentUrl !== lastUrl) {
        lastUrl = currentUrl;
        if (window.__tauri__ && window.__tauri__.event) {
            window.__tauri__.event.emit('navigation-changed', { url: currentUrl });
        }
    }
}, 100);

const pushState = history.pushState;
const replaceState = history.replaceState;

history.pushState = function (...args) {
    pushState.apply(history, args);
    setTimeout(() => {
        if (window.__tauri__ && window.__tauri__.event) {
            window.__tauri__.event.emit('navigation-changed', { url: location.href });
        }
    }, 10);
};

history.replaceState = function (...args) {
    replaceState.apply(history, args);
    setTimeout(() => {
        if (window.__tauri__ && window.__tauri__.event) {
            window.__tauri__.event.emit('navigation-changed', { url: location.href });
        }
    }, 10);
};
