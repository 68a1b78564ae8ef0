import { useEffect, useState } from 'react';
import { WINDOW_BLURRED, WINDOW_FOCUSED } from './recorder/constants.js';

// The ambient motion (floating particles, the bell's blink) rests once the learner has not used
// the page for this long, and comes back with the next input.
export const MOTION_REST_MS = 10000;

const INPUT_EVENTS = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'scroll', 'touchstart'];

// Even at a modest frame rate, motion costs processor time that an unwatched window should not
// spend. So it runs only while someone is likely to be watching: the window has focus, the page
// is visible and the learner used it within the last MOTION_REST_MS; and never for a learner who
// asked the system for reduced motion. `onChange(paused)` hears each change. Returns the function
// that stops watching.
export function watchMotion({ win, onChange, restMs = MOTION_REST_MS, now = () => Date.now() }) {
    const doc = win.document;
    // The program's window events can come before this page listens; WebKit's own focus state
    // and window events cover that gap.
    let focused = typeof doc.hasFocus === 'function' ? doc.hasFocus() : true;
    let resting = false;
    const reducedQuery =
        typeof win.matchMedia === 'function' ? win.matchMedia('(prefers-reduced-motion: reduce)') : null;
    let reduced = reducedQuery?.matches ?? false;
    let lastInput = now();
    let timer = null;
    let paused = null;

    const update = () => {
        const next = !focused || doc.hidden || resting || reduced;
        if (next !== paused) {
            paused = next;
            onChange(paused);
        }
    };
    // One timer for a stream of input: it re-arms itself for the time still left.
    const arm = (delay) => {
        timer = win.setTimeout(() => {
            timer = null;
            const left = lastInput + restMs - now();
            if (left > 0) {
                arm(left);
                return;
            }
            resting = true;
            update();
        }, delay);
    };
    const onInput = () => {
        lastInput = now();
        if (timer === null) arm(restMs);
        if (resting) {
            resting = false;
            update();
        }
    };
    const onFocus = () => {
        focused = true;
        onInput();
        update();
    };
    const onBlur = () => {
        focused = false;
        update();
    };
    // Focus moving between elements of the page reaches the window only in the capture phase,
    // which these listeners do not use; only the window's own focus changes arrive.
    const onNativeFocus = (event) => event.target === win && onFocus();
    const onNativeBlur = (event) => event.target === win && onBlur();
    const onReducedChange = (event) => {
        reduced = event.matches;
        update();
    };

    for (const name of INPUT_EVENTS) doc.addEventListener(name, onInput, { passive: true });
    win.addEventListener(WINDOW_FOCUSED, onFocus);
    win.addEventListener(WINDOW_BLURRED, onBlur);
    win.addEventListener('focus', onNativeFocus);
    win.addEventListener('blur', onNativeBlur);
    doc.addEventListener('visibilitychange', update);
    reducedQuery?.addEventListener('change', onReducedChange);
    arm(restMs);
    update();

    return () => {
        for (const name of INPUT_EVENTS) doc.removeEventListener(name, onInput, { passive: true });
        win.removeEventListener(WINDOW_FOCUSED, onFocus);
        win.removeEventListener(WINDOW_BLURRED, onBlur);
        win.removeEventListener('focus', onNativeFocus);
        win.removeEventListener('blur', onNativeBlur);
        doc.removeEventListener('visibilitychange', update);
        reducedQuery?.removeEventListener('change', onReducedChange);
        if (timer !== null) win.clearTimeout(timer);
    };
}

export function useMotionPaused(win) {
    const [paused, setPaused] = useState(() => win.document.hidden);
    useEffect(() => watchMotion({ win, onChange: setPaused }), [win]);
    return paused;
}
