// The one place that knows how the page reaches the program: the bridge object that the window
// installs. Everything else takes an `invoke` function, so tests hand in a fake.

const MISSING_BRIDGE = 'The program bridge is not available in this page';

export function invoke(command, args) {
    const bridge = typeof window !== 'undefined' ? window.sorvik : undefined;
    if (!bridge || typeof bridge.invoke !== 'function') {
        return Promise.reject(new Error(MISSING_BRIDGE));
    }
    return bridge.invoke(command, args);
}
