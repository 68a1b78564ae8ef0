// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { localDate } from '../learning/learningTime.js';
import { LearningTime } from './LearningTime.jsx';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const NOW = new Date(2024, 0, 10, 15, 0, 0).getTime();
const NOW_S = NOW / 1000;
const EMPTY_NOTE = 'Time you study shows here once it reaches the platform.';

// The dashboard's own style sheet, so that what takes space in the card is what the page lays out.
let sheet;
beforeEach(() => {
    sheet = document.createElement('style');
    sheet.textContent = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../styles/app.css'), 'utf8');
    document.head.appendChild(sheet);
});

let container;
let root;
afterEach(() => {
    act(() => root.unmount());
    container.remove();
    sheet.remove();
});

// What LearningTime reads of the recorder: its state and a way to hear of changes.
function fakeRecorder() {
    let state = { timeData: null, syncing: false };
    const listeners = new Set();
    return {
        getState: () => state,
        subscribe(listener) {
            listeners.add(listener);
            return () => listeners.delete(listener);
        },
        set(patch) {
            state = { ...state, ...patch };
            for (const listener of listeners) listener();
        },
    };
}

// A history answer the test gives when it chooses.
function heldAnswer() {
    let give;
    const promise = new Promise((resolve) => (give = resolve));
    return { promise, give };
}

function render(recorder, history) {
    container = document.createElement('div');
    document.body.appendChild(container);
    root = createRoot(container);
    const invoke = (command) => (command === 'get_learning_history' ? history.promise : Promise.resolve(null));
    act(() => root.render(createElement(LearningTime, { invoke, recorder, confirm: () => false, now: () => NOW })));
}

const card = () => container.querySelector('.learning-card');

// The boxes that take space in the card: every element that is shown and laid out in the flow,
// neither positioned out of it nor inside the chart's drawing (which has a fixed size).
function boxesInFlow() {
    const outOfFlow = (element) => {
        for (let at = element; at && at !== card(); at = at.parentElement) {
            const style = getComputedStyle(at);
            if (style.display === 'none' || style.position === 'absolute' || style.position === 'fixed') return true;
        }
        return false;
    };
    return [...card().querySelectorAll('*')]
        .filter((element) => !element.parentElement.closest('svg') && !outOfFlow(element))
        .map((element) => `${element.tagName.toLowerCase()}.${element.getAttribute('class') ?? ''}`);
}

describe('the learning card at a checkpoint', () => {
    // A running session's first save: 45 s waiting today.
    const firstSave = {
        device_id: 'dev-1',
        sessions: [{ start_time: NOW_S - 60, end_time: null, duration: 45 }],
        last_sync: NOW_S - 3600,
        total_unsync_time: 45,
    };
    it.each([
        {
            change: 'the first seconds are saved, waiting to upload',
            answer: { days: [], pending_seconds: 0 },
            after: (recorder) => recorder.set({ timeData: firstSave }),
            today: '45s',
        },
        {
            change: 'the history arrives with a day on the platform',
            answer: null,
            after: async (_recorder, history) =>
                history.give({ days: [{ date: localDate(NOW), seconds: 1500 }], pending_seconds: 0 }),
            today: '25m',
        },
    ])('keeps every box in its flow when $change', async ({ answer, after, today }) => {
        const recorder = fakeRecorder();
        const history = heldAnswer();
        render(recorder, history);
        if (answer) await act(async () => history.give(answer));
        expect(card().textContent).toContain(EMPTY_NOTE);
        const before = boxesInFlow();

        await act(async () => after(recorder, history));
        expect(card().querySelector('.stat-value').textContent).toBe(today);
        expect(card().textContent).not.toContain(EMPTY_NOTE);
        expect(boxesInFlow()).toEqual(before);
    });
});
