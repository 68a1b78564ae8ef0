import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MOTION_REST_MS, watchMotion } from './motion.js';
import { WINDOW_BLURRED, WINDOW_FOCUSED } from './recorder/constants.js';

function fakeWindow() {
    const doc = new EventTarget();
    doc.hidden = false;
    const win = new EventTarget();
    win.document = doc;
    win.setTimeout = (fn, ms) => setTimeout(fn, ms);
    win.clearTimeout = (id) => clearTimeout(id);
    return win;
}

const steps = {
    input: (win) => win.document.dispatchEvent(new Event('pointermove')),
    key: (win) => win.document.dispatchEvent(new Event('keydown')),
    blur: (win) => win.dispatchEvent(new Event(WINDOW_BLURRED)),
    focus: (win) => win.dispatchEvent(new Event(WINDOW_FOCUSED)),
    hide: (win) => {
        win.document.hidden = true;
        win.document.dispatchEvent(new Event('visibilitychange'));
    },
    nativeBlur: (win) => win.dispatchEvent(new Event('blur')),
    nativeFocus: (win) => win.dispatchEvent(new Event('focus')),
    show: (win) => {
        win.document.hidden = false;
        win.document.dispatchEvent(new Event('visibilitychange'));
    },
};

describe('ambient motion', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    // Each case: [milliseconds to wait, then a step or null], and whether motion is paused after.
    const cases = [
        ['runs at first, rests after a quiet spell', [[MOTION_REST_MS - 1, null]], false],
        ['rests after a quiet spell', [[MOTION_REST_MS, null]], true],
        ['input keeps it running', [[MOTION_REST_MS - 100, 'input'], [MOTION_REST_MS - 1, null]], false],
        ['rests a full spell after the last of a stream of input', [
            [3000, 'input'], [3000, 'key'], [3000, 'input'], [MOTION_REST_MS, null]], true],
        ['input brings it back', [[MOTION_REST_MS, 'input']], false],
        ['blurred window: paused even while used', [[0, 'blur'], [10, 'input']], true],
        ['focus brings it back after a rest', [[0, 'blur'], [MOTION_REST_MS * 2, 'focus']], false],
        ["the window's own blur pauses it, its focus brings it back", [[0, 'nativeBlur']], true],
        ['native focus after a rest', [[0, 'nativeBlur'], [MOTION_REST_MS * 2, 'nativeFocus']], false],
        ['hidden page: paused', [[10, 'hide'], [10, 'input']], true],
        ['shown page moves again', [[10, 'hide'], [10, 'show']], false],
    ];

    it.each(cases)('%s', (_name, script, paused) => {
        const win = fakeWindow();
        const seen = [];
        const stop = watchMotion({ win, onChange: (p) => seen.push(p) });
        for (const [wait, step] of script) {
            vi.advanceTimersByTime(wait);
            if (step) steps[step](win);
        }
        expect(seen.at(-1)).toBe(paused);
        // Changes only: never the same value twice in a row.
        expect(seen.every((p, i) => i === 0 || p !== seen[i - 1])).toBe(true);
        stop();
    });

    it('starts paused in a window that has no focus', () => {
        const win = fakeWindow();
        win.document.hasFocus = () => false;
        const seen = [];
        const stop = watchMotion({ win, onChange: (p) => seen.push(p) });
        expect(seen).toEqual([true]);
        steps.focus(win);
        expect(seen).toEqual([true, false]);
        stop();
    });

    it('stays paused for a learner who asked for reduced motion, until they no longer do', () => {
        const win = fakeWindow();
        const query = new EventTarget();
        query.matches = true;
        win.matchMedia = (text) => (text === '(prefers-reduced-motion: reduce)' ? query : null);
        const seen = [];
        const stop = watchMotion({ win, onChange: (p) => seen.push(p) });
        steps.input(win);
        steps.focus(win);
        expect(seen).toEqual([true]);
        query.matches = false;
        query.dispatchEvent(Object.assign(new Event('change'), { matches: false }));
        expect(seen).toEqual([true, false]);
        stop();
    });

    it('stops listening and leaves no timer behind', () => {
        const win = fakeWindow();
        const seen = [];
        const stop = watchMotion({ win, onChange: (p) => seen.push(p) });
        stop();
        steps.blur(win);
        vi.advanceTimersByTime(MOTION_REST_MS * 3);
        expect(seen).toEqual([false]);
        expect(vi.getTimerCount()).toBe(0);
    });
});
