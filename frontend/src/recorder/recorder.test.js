import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeBridge, silentLogger } from '../testing/fakeBridge.js';
import { CHECKPOINT_INTERVAL, LEAVE_SAVE_WAIT_MS, SAVE_INTERVAL } from './constants.js';
import { CLEAR_CACHE_QUESTION, CLEAR_STORAGE_QUESTION, createRecorder } from './recorder.js';
import { currentSessionText } from './view.js';
import { withSession } from './timeRecord.js';

const DEVICE = { device_id: 'dev-1', device_type: 'desktop', os: 'Linux 6', app_version: '1.0.0' };
const T0 = Date.UTC(2024, 0, 10, 9, 0, 0);
const T0S = T0 / 1000;
const MINUTE = 60 * 1000;
const HOUR = 60 * MINUTE;
const ended = (start, duration) => ({ start_time: start, end_time: start + duration, duration });

function storedRecord({ total = 0, sessions = [], lastSync = T0S - 60 } = {}) {
    return { device_id: DEVICE.device_id, sessions, last_sync: lastSync, total_unsync_time: total };
}

// A started recorder on fake timers with a fake program behind it.
async function setup({
    stored = null,
    syncAnswer = true,
    confirm = () => true,
    failures = {},
    windowEventsBeforeDevice = [],
} = {}) {
    vi.useFakeTimers({ now: T0 });
    const bridge = createFakeBridge({ stored, syncAnswer });
    Object.assign(bridge.failures, failures);
    const win = new EventTarget();
    const doc = new EventTarget();
    const logger = silentLogger();
    const recorder = createRecorder({
        invoke: bridge.invoke,
        windowTarget: win,
        activityTarget: doc,
        logger,
        confirm,
    });
    recorder.start();
    for (const name of windowEventsBeforeDevice) win.dispatchEvent(new Event(name));
    recorder.setDeviceInfo(DEVICE);
    await vi.advanceTimersByTimeAsync(0);
    const advance = (ms) => vi.advanceTimersByTimeAsync(ms);
    return {
        bridge,
        recorder,
        logger,
        advance,
        state: () => recorder.getState(),
        windowEvent: (name) => win.dispatchEvent(new Event(name)),
        pageShow: (persisted) => win.dispatchEvent(Object.assign(new Event('pageshow'), { persisted })),
        activity: () => doc.dispatchEvent(new Event('mousemove')),
        // Advances `ms` with the learner moving the mouse every 30 s.
        async keepActive(ms) {
            for (let left = ms; left > 0; left -= 30000) {
                await advance(Math.min(30000, left));
                doc.dispatchEvent(new Event('mousemove'));
            }
        },
    };
}

afterEach(() => {
    vi.useRealTimers();
});

describe('starting tracking', () => {
    it('saves a new empty record at once on a first start, then the first session once a save is due', async () => {
        const t = await setup();
        expect(t.bridge.calls.slice(0, 2)).toEqual([
            { command: 'load_local_time_data', args: undefined },
            { command: 'save_local_time_data', args: { timeData: storedRecord({ lastSync: T0S }) } },
        ]);

        // The first write of the running session is the first checkpoint's; the periodic save
        // comes at its own interval.
        await t.advance(CHECKPOINT_INTERVAL - 1000);
        expect(t.bridge.store.sessions).toEqual([]);
        await t.advance(1000);
        expect(t.bridge.store.sessions).toEqual([{ start_time: T0S, end_time: null, duration: 30 }]);
        await t.keepActive(5 * MINUTE - CHECKPOINT_INTERVAL);
        expect(t.bridge.store.sessions).toEqual([{ start_time: T0S, end_time: null, duration: 300 }]);
        expect(t.bridge.store.total_unsync_time).toBe(300);
    });

    it('holds a stored record without rewriting it, and syncs 5 s after start when a day has passed', async () => {
        const fresh = await setup({ stored: storedRecord({ total: 40 }) });
        await fresh.advance(10000);
        expect(fresh.bridge.commands()).toEqual(['load_local_time_data']);
        expect(fresh.state().timeData).toEqual(storedRecord({ total: 40 }));

        const sessions = [{ start_time: 1, end_time: 41, duration: 40 }];
        const old = await setup({ stored: storedRecord({ total: 40, sessions, lastSync: T0S - 24 * 3600 }) });
        expect(old.state().status).toBe('📅 Time for daily sync...');
        await old.advance(4999);
        expect(old.bridge.commands()).not.toContain('sync_time_data');
        await old.advance(1);
        expect(old.bridge.commands()).toContain('sync_time_data');
    });

    it('reports a failed load and starts no timers', async () => {
        const t = await setup({ failures: { load_local_time_data: new Error('disk gone') } });
        expect(t.state().status).toBe('⚠️ Time tracking initialization failed');
        expect(t.logger.lines).toContainEqual(['error', 'Failed to initialize time tracking:', new Error('disk gone')]);
        await t.keepActive(30 * MINUTE);
        expect(t.bridge.commands()).toEqual(['load_local_time_data']);
    });
});

describe('saving sessions', () => {
    it.each([
        { lastsMs: 4000, event: 'tauriWindowBlurred', saved: false },
        { lastsMs: 4999, event: 'tauriWindowClosing', saved: false },
        { lastsMs: 5000, event: 'tauriWindowBlurred', saved: true },
        { lastsMs: 5000, event: 'tauriWindowClosing', saved: true },
    ])('a session of $lastsMs ms ended by $event is saved: $saved', async ({ lastsMs, event, saved }) => {
        const t = await setup({ stored: storedRecord() });
        await t.advance(lastsMs);
        t.windowEvent(event);
        await t.advance(0);
        const expected = saved ? [{ start_time: T0S, end_time: T0S + 5, duration: 5 }] : [];
        expect(t.bridge.store.sessions).toEqual(expected);
    });

    // The page can lose its process at any moment and with it what it had not written: whatever
    // the session does (begins late, pauses, runs past the periodic save), the store never lacks
    // more than the checkpoint interval of the running session.
    it('the running session is never more than the checkpoint interval ahead of the store', async () => {
        expect(CHECKPOINT_INTERVAL).toBe(30000);
        expect(SAVE_INTERVAL).toBe(5 * MINUTE);
        const t = await setup({ stored: storedRecord() });
        const script = {
            47: 'tauriWindowBlurred',
            73: 'tauriWindowFocused',
            400: 'tauriWindowBlurred',
            401: 'tauriWindowFocused',
        };
        let worst = 0;
        for (let second = 1; second <= 11 * 60; second += 1) {
            await t.advance(1000);
            if (script[second]) t.windowEvent(script[second]);
            else if (second % 20 === 0) t.activity();
            await t.advance(0);
            const state = t.state();
            if (!state.active) continue;
            const startSec = Math.floor(state.sessionStart / 1000);
            const entry = t.bridge.store.sessions.find((s) => s.start_time === startSec);
            const written = entry ? entry.start_time + entry.duration : startSec;
            worst = Math.max(worst, T0S + second - written);
        }
        // Sampled once a second: the write comes on the interval's last second.
        expect(worst).toBeLessThanOrEqual(CHECKPOINT_INTERVAL / 1000);
        expect(worst).toBeGreaterThanOrEqual(CHECKPOINT_INTERVAL / 1000 - 1);
    });

    // The page's process ends: nothing more of the old page runs (no event, no save), and the
    // program loads the page again, whose recorder starts afresh on the same store. The old open
    // entry stays as last written; the new page's sessions begin after it; an upload then sends
    // each written second once.
    it('after the page lost its process, what it wrote stays and the page loaded again counts on, no second twice', async () => {
        const t = await setup({ stored: storedRecord() });
        await t.keepActive(95 * 1000);
        t.recorder.dispose();
        expect(t.bridge.store.sessions).toEqual([{ start_time: T0S, end_time: null, duration: 90 }]);

        await t.advance(1000);
        const win = new EventTarget();
        const doc = new EventTarget();
        const again = createRecorder({
            invoke: t.bridge.invoke,
            windowTarget: win,
            activityTarget: doc,
            logger: silentLogger(),
        });
        again.start();
        again.setDeviceInfo(DEVICE);
        await t.advance(40 * 1000);
        win.dispatchEvent(new Event('tauriWindowBlurred'));
        await t.advance(0);
        const written = [
            { start_time: T0S, end_time: null, duration: 90 },
            ended(T0S + 96, 40),
        ];
        expect(t.bridge.store.sessions).toEqual(written);
        expect(t.bridge.store.total_unsync_time).toBe(130);

        await again.requestSync();
        expect(t.bridge.sent('sync_time_data').map((c) => c.args.timeData.sessions)).toEqual([written]);
        expect(t.bridge.store.sessions).toEqual([]);
        again.dispose();
    });

    it('past 100 sessions leaves the combining to the program and holds its record from then on', async () => {
        const sessions = Array.from({ length: 100 }, (_, i) => ({
            start_time: 1000 + i * 100,
            end_time: 1010 + i * 100,
            duration: 10,
        }));
        const t = await setup({ stored: storedRecord({ sessions, total: 1000 }) });
        await t.advance(20000);
        t.windowEvent('tauriWindowBlurred');
        await t.advance(0);
        const sent = t.bridge.sent('save_local_time_data').at(-1).args.timeData;
        expect(sent.sessions).toHaveLength(101);
        expect(sent.total_unsync_time).toBe(100 * 10 + 20);
        expect(t.bridge.commands().at(-1)).toBe('load_local_time_data');
        const held = t.state().timeData;
        expect(held).toEqual(t.bridge.store);
        expect(held.sessions).toHaveLength(100);
        expect(held.sessions[0]).toEqual({ start_time: 1000, end_time: 1110, duration: 20 });
        expect(held.sessions.reduce((sum, s) => sum + s.duration, 0)).toBe(100 * 10 + 20);
    });

    it('merges entries by the rules of the record', () => {
        const base = storedRecord();
        const cases = [
            {
                name: 'an open entry of the same start is replaced',
                sessions: [{ start_time: 5, end_time: null, duration: 10 }],
                add: { start_time: 5, end_time: 25, duration: 20 },
                expected: [{ start_time: 5, end_time: 25, duration: 20 }],
            },
            {
                name: 'an entry missing end_time counts as open',
                sessions: [{ start_time: 5, duration: 10 }],
                add: { start_time: 5, end_time: null, duration: 12 },
                expected: [{ start_time: 5, end_time: null, duration: 12 }],
            },
            {
                name: 'an ended entry of the same start stays',
                sessions: [{ start_time: 5, end_time: 15, duration: 10 }],
                add: { start_time: 5, end_time: null, duration: 12 },
                expected: [
                    { start_time: 5, end_time: 15, duration: 10 },
                    { start_time: 5, end_time: null, duration: 12 },
                ],
            },
            {
                name: 'only the first of two open entries of that start is replaced',
                sessions: [
                    { start_time: 5, end_time: null, duration: 1 },
                    { start_time: 5, end_time: null, duration: 2 },
                ],
                add: { start_time: 5, end_time: null, duration: 9 },
                expected: [
                    { start_time: 5, end_time: null, duration: 9 },
                    { start_time: 5, end_time: null, duration: 2 },
                ],
            },
        ];
        for (const { name, sessions, add, expected } of cases) {
            const next = withSession({ ...base, sessions }, add);
            expect(next.sessions, name).toEqual(expected);
            expect(next.total_unsync_time, name).toBe(
                expected.reduce((sum, s) => sum + s.duration, 0),
            );
        }
        const missingDuration = withSession({ ...base, sessions: [{ start_time: 1, end_time: 2 }] }, {
            start_time: 9,
            end_time: null,
            duration: 7,
        });
        expect(missingDuration.total_unsync_time).toBe(7);
    });

    it('after a closing event, the time that follows is a session of its own', async () => {
        const t = await setup({ stored: storedRecord() });
        await t.advance(10000);
        t.windowEvent('tauriWindowClosing');
        expect(t.state().active).toBe(true);
        await t.advance(10000);
        t.windowEvent('tauriWindowBlurred');
        await t.advance(0);
        expect(t.bridge.store.sessions).toEqual([
            { start_time: T0S, end_time: T0S + 10, duration: 10 },
            { start_time: T0S + 10, end_time: T0S + 20, duration: 10 },
        ]);
    });
});

describe('activity and window events', () => {
    it('shows "Inactive" for the current session from a blur until focus or activity', async () => {
        const t = await setup({ stored: storedRecord() });
        const text = () => currentSessionText(t.state(), Date.now());
        await t.advance(65000);
        expect(text()).toBe('1m 5s');
        t.windowEvent('tauriWindowBlurred');
        await t.advance(30000);
        expect(text()).toBe('Inactive');
        t.windowEvent('tauriWindowBlurred');
        expect(text()).toBe('Inactive');

        for (const resume of [() => t.windowEvent('tauriWindowFocused'), () => t.activity()]) {
            t.windowEvent('tauriWindowBlurred');
            expect(text()).toBe('Inactive');
            resume();
            await t.advance(3000);
            expect(text()).toBe('3s');
        }
    });

    it.each([
        { by: 'focus', resume: (t) => t.windowEvent('tauriWindowFocused') },
        { by: 'input', resume: (t) => t.activity() },
    ])('counts nothing for a window that lost the focus before tracking started, until $by', async ({ resume }) => {
        const t = await setup({ stored: storedRecord(), windowEventsBeforeDevice: ['tauriWindowBlurred'] });
        await t.advance(5 * MINUTE);
        expect(t.state().active).toBe(false);
        expect(t.bridge.store.sessions).toEqual([]);

        resume(t);
        await t.advance(CHECKPOINT_INTERVAL);
        expect(t.state().active).toBe(true);
        expect(t.bridge.store.sessions).toEqual([
            { start_time: T0S + 300, end_time: null, duration: CHECKPOINT_INTERVAL / 1000 },
        ]);
    });

    it('counts from the first moment when the focus came back before tracking started', async () => {
        const t = await setup({
            stored: storedRecord(),
            windowEventsBeforeDevice: ['tauriWindowBlurred', 'tauriWindowFocused'],
        });
        await t.advance(CHECKPOINT_INTERVAL);
        expect(t.state().active).toBe(true);
        expect(t.bridge.store.sessions).toEqual([
            { start_time: T0S, end_time: null, duration: CHECKPOINT_INTERVAL / 1000 },
        ]);
    });

    it('ends the session after five minutes without activity and starts a new one on activity', async () => {
        const t = await setup({ stored: storedRecord() });
        await t.keepActive(2 * MINUTE);
        await t.advance(5 * MINUTE);
        expect(t.state().active).toBe(false);
        expect(t.bridge.store.sessions).toEqual([{ start_time: T0S, end_time: T0S + 420, duration: 420 }]);
        t.activity();
        expect(t.state()).toMatchObject({ active: true, sessionStart: Date.now() });
    });

    // The device sleeps: the wall clock jumps two hours while no timer runs.
    it.each([
        {
            trigger: 'the inactivity timer firing late',
            lastActivityS: 0,
            act: async (t) => {
                vi.setSystemTime(Date.now() + 2 * HOUR);
                await t.advance(5 * MINUTE);
            },
            activeAfter: false,
        },
        {
            trigger: 'the next activity',
            lastActivityS: 0,
            act: async (t) => {
                await t.advance(60000);
                vi.setSystemTime(Date.now() + 2 * HOUR);
                t.activity();
                await t.advance(0);
            },
            activeAfter: true,
        },
        {
            trigger: 'the save timer',
            lastActivityS: 299,
            act: async (t) => {
                await t.advance(299000);
                t.activity();
                vi.setSystemTime(Date.now() + 2 * HOUR);
                await t.advance(1000);
            },
            activeAfter: false,
        },
    ])('counts no sleeping time when woken by $trigger', async ({ act, lastActivityS, activeAfter }) => {
        const t = await setup({ stored: storedRecord() });
        await act(t);
        const end = T0S + lastActivityS + 300;
        expect(t.bridge.store.sessions).toEqual([{ start_time: T0S, end_time: end, duration: end - T0S }]);
        expect(t.state().active).toBe(activeAfter);
        if (activeAfter) expect(t.state().sessionStart).toBe(Date.now());
    });
});

describe('sync', () => {
    it('with under 10 s unsynced shows a note for 3 s and calls nothing', async () => {
        const t = await setup({ stored: storedRecord({ total: 9 }) });
        await t.recorder.requestSync();
        expect(t.state().status).toBe('ℹ️ No significant time to sync');
        await t.advance(2999);
        expect(t.state().status).toBe('ℹ️ No significant time to sync');
        await t.advance(1);
        expect(t.state().status).toBe('');
        expect(t.bridge.commands()).toEqual(['load_local_time_data']);
    });

    it.each([
        { outcome: 'accepted', syncAnswer: true, status: '✅ Synced 1h 2m successfully', cleared: true },
        { outcome: 'refused', syncAnswer: false, status: '⚠️ Sync failed, will retry later', cleared: false },
        {
            outcome: 'an Error',
            failure: new Error('network down'),
            status: '❌ Sync error: network down',
            cleared: false,
        },
        { outcome: 'a plain text', failure: 'no route', status: '❌ Sync error: no route', cleared: false },
    ])('reports a sync that ends in $outcome', async ({ syncAnswer, failure, status, cleared }) => {
        const sessions = [{ start_time: 100, end_time: 3825, duration: 3725 }];
        const stored = storedRecord({ total: 3725, sessions });
        const t = await setup({ stored, syncAnswer });
        if (failure !== undefined) t.bridge.failures.sync_time_data = failure;

        const done = t.recorder.requestSync();
        expect(t.state()).toMatchObject({ syncing: true, status: '🔄 Syncing time data...' });
        await done;
        expect(t.state()).toMatchObject({ syncing: false, status });
        expect(t.bridge.sent('sync_time_data')[0].args).toEqual({ timeData: stored });
        expect(t.state().timeData.sessions).toEqual(cleared ? [] : sessions);
        if (failure !== undefined) expect(t.logger.lines).toContainEqual(['error', 'Sync error:', failure]);
        await t.advance(5000);
        expect(t.state().status).toBe('');
    });

    it.each([
        { total: 60, syncs: true },
        { total: 59, syncs: false },
    ])('the hourly check with $total s unsynced syncs: $syncs', async ({ total, syncs }) => {
        const t = await setup({ stored: storedRecord({ total, lastSync: T0S - 3600 }) });
        await t.advance(1000);
        t.windowEvent('tauriWindowBlurred');
        await t.advance(HOUR - 1000);
        expect(t.bridge.commands().includes('sync_time_data')).toBe(syncs);
    });

    it('waits for a save in flight and sends what it saved', async () => {
        const t = await setup({ stored: storedRecord({ total: 120 }) });
        const releaseSave = t.bridge.hold('save_local_time_data');
        await t.keepActive(5 * MINUTE);
        const sync = t.recorder.requestSync();
        await t.advance(0);
        expect(t.bridge.commands()).not.toContain('sync_time_data');
        releaseSave();
        await sync;
        const [{ args }] = t.bridge.sent('sync_time_data');
        expect(args.timeData.sessions).toEqual([{ start_time: T0S, end_time: null, duration: 300 }]);
        expect(args.timeData.total_unsync_time).toBe(300);
    });

    it('counts no synced time twice and loses none saved while the server answers', async () => {
        const t = await setup({ stored: storedRecord({ total: 30 }) });
        await t.keepActive(5 * MINUTE);
        const releaseSync = t.bridge.hold('sync_time_data');
        const sync = t.recorder.requestSync();
        await t.advance(0);
        expect(t.bridge.sent('sync_time_data')[0].args.timeData.sessions).toEqual([
            { start_time: T0S, end_time: null, duration: 300 },
        ]);

        await t.keepActive(60000);
        t.windowEvent('tauriWindowBlurred');
        await t.advance(0);
        releaseSync();
        await sync;
        await t.recorder.settled();

        // Only the minute after the synced part is left to send, and the program's store has it.
        const remainder = [{ start_time: T0S + 300, end_time: T0S + 360, duration: 60 }];
        expect(t.bridge.store.sessions).toEqual(remainder);
        expect(t.bridge.store.total_unsync_time).toBe(60);
        expect(t.state().timeData).toEqual(t.bridge.store);
    });

    it('sends the closing save while the server has yet to answer an upload, and loses none of it', async () => {
        const t = await setup({ stored: storedRecord() });
        await t.keepActive(5 * MINUTE);
        const releaseSync = t.bridge.hold('sync_time_data');
        const sync = t.recorder.requestSync();
        await t.advance(20000);
        t.windowEvent('tauriWindowClosing');
        await t.advance(0);
        expect(t.bridge.commands().slice(-2)).toEqual(['sync_time_data', 'save_local_time_data']);
        expect(t.bridge.calls.at(-1).args.timeData.sessions).toEqual([ended(T0S, 320)]);

        releaseSync();
        await sync;
        expect(t.bridge.store.sessions).toEqual([ended(T0S + 300, 20)]);
    });

    // 300 s of a running session are sent; a blur at 360 s saves it as ended.
    it.each([
        {
            during: 'no save',
            act: async (t, releaseSync) => releaseSync(),
            left: [],
        },
        {
            during: 'a save that finished before the server answered',
            act: async (t, releaseSync) => {
                await t.advance(60000);
                t.windowEvent('tauriWindowBlurred');
                await t.advance(0);
                releaseSync();
            },
            left: [ended(T0S + 300, 60)],
        },
        {
            during: 'a save still on its way when the server answered',
            act: async (t, releaseSync) => {
                await t.advance(60000);
                const releaseSave = t.bridge.hold('save_local_time_data');
                t.windowEvent('tauriWindowBlurred');
                await t.advance(0);
                releaseSync();
                await t.advance(0);
                releaseSave();
            },
            left: [ended(T0S + 300, 60)],
        },
    ])('after an accepted upload with $during, a failed reload leaves what was not sent', async ({ act, left }) => {
        const t = await setup({ stored: storedRecord() });
        await t.keepActive(5 * MINUTE);
        t.bridge.failures.load_local_time_data = new Error('read failed');
        const releaseSync = t.bridge.hold('sync_time_data');
        const sync = t.recorder.requestSync();
        await t.advance(0);
        await act(t, releaseSync);
        await sync;
        await t.recorder.settled();

        expect(t.state().status).toBe('❌ Sync error: read failed');
        expect(t.state().timeData.sessions).toEqual(left);
        expect(t.state().timeData.total_unsync_time).toBe(left.reduce((sum, s) => sum + s.duration, 0));
        expect(t.state().timeData).toEqual(t.bridge.store);
    });

    it('sends no second twice when a session ran on during one upload and the next cannot save first', async () => {
        const t = await setup({ stored: storedRecord() });
        await t.keepActive(5 * MINUTE);
        const releaseSync = t.bridge.hold('sync_time_data');
        const first = t.recorder.requestSync();
        await t.keepActive(5 * MINUTE); // the periodic save at 600 s lands during the upload
        releaseSync();
        await first;

        t.bridge.failures.save_local_time_data = new Error('disk full');
        await t.recorder.requestSync();
        expect(t.bridge.sent('sync_time_data')[1].args.timeData.sessions).toEqual([
            { start_time: T0S + 300, end_time: null, duration: 300 },
        ]);

        delete t.bridge.failures.save_local_time_data;
        await t.advance(30000);
        t.windowEvent('tauriWindowBlurred');
        await t.advance(0);
        expect(t.bridge.sent('save_local_time_data').at(-1).args.timeData.sessions).toEqual([ended(T0S + 600, 30)]);
    });

    it.each([
        {
            trigger: '"Sync Time Now" four minutes into a session',
            stored: storedRecord(),
            act: async (t) => {
                await t.keepActive(4 * MINUTE);
                await t.recorder.requestSync();
            },
            sent: [{ start_time: T0S, end_time: null, duration: 240 }],
        },
        {
            // 50 s stored are below the check's threshold; the 20 s running make it due.
            trigger: 'the hourly check 20 s into a session',
            stored: storedRecord({ total: 50, sessions: [ended(1, 50)] }),
            act: async (t) => {
                t.windowEvent('tauriWindowBlurred');
                await t.advance(HOUR - 20000);
                t.windowEvent('tauriWindowFocused');
                // The periodic save due at the same moment takes a while to answer.
                const releaseSave = t.bridge.hold('save_local_time_data');
                await t.advance(20000);
                releaseSave();
                await t.advance(0);
            },
            sent: [ended(1, 50), { start_time: T0S + 3580, end_time: null, duration: 20 }],
        },
    ])('$trigger saves the running session, then sends it', async ({ stored, act, sent }) => {
        const t = await setup({ stored });
        await act(t);
        const calls = t.bridge.calls;
        const at = calls.findIndex((c) => c.command === 'sync_time_data');
        expect(at).toBeGreaterThan(0);
        expect(calls[at].args.timeData.sessions).toEqual(sent);
        expect(calls[at - 1]).toEqual({ command: 'save_local_time_data', args: calls[at].args });
        expect(t.state().status).toMatch(/^✅ Synced /);
    });
});

describe('leaving the page', () => {
    it.each([
        { save: 'answers after 200 ms', answersAfterMs: 200, resolvedAfterMs: 200 },
        { save: 'never answers', answersAfterMs: null, resolvedAfterMs: LEAVE_SAVE_WAIT_MS },
    ])('leave() ends the session and resolves once its save $save', async ({ answersAfterMs, resolvedAfterMs }) => {
        const t = await setup({ stored: storedRecord() });
        await t.advance(30000);
        const releaseSave = t.bridge.hold('save_local_time_data');
        let left = false;
        t.recorder.leave().then(() => (left = true));
        await t.advance(0);
        expect(t.state().active).toBe(false);
        expect(t.bridge.calls.at(-1).args.timeData.sessions).toEqual([ended(T0S, 30)]);

        if (answersAfterMs !== null) setTimeout(releaseSave, answersAfterMs);
        await t.advance(resolvedAfterMs - 1);
        expect(left).toBe(false);
        await t.advance(1);
        expect(left).toBe(true);
    });

    it.each([
        { way: 'pagehide', leaveFirst: false },
        { way: 'leave() and then pagehide', leaveFirst: true },
    ])('$way saves the session as ended, once', async ({ leaveFirst }) => {
        const t = await setup({ stored: storedRecord() });
        await t.advance(20000); // before the first checkpoint: the ending is the one save
        if (leaveFirst) await t.recorder.leave();
        t.windowEvent('pagehide');
        await t.advance(0);
        expect(t.state().active).toBe(false);
        expect(t.bridge.sent('save_local_time_data').map((c) => c.args.timeData.sessions)).toEqual([
            [ended(T0S, 20)],
        ]);
    });

    it('back from the back-forward cache, holds what the program stored meanwhile and starts a new session', async () => {
        const t = await setup({ stored: storedRecord() });
        await t.advance(30000);
        t.windowEvent('pagehide');
        await t.advance(0);
        // Time the program recorded on a platform page while the dashboard slept.
        const platform = ended(T0S + 40, 120);
        t.bridge.store.sessions.push(platform);
        t.bridge.store.total_unsync_time += 120;
        await t.advance(3 * MINUTE);

        t.pageShow(false);
        await t.advance(0);
        expect(t.bridge.commands().filter((c) => c === 'load_local_time_data')).toHaveLength(1);

        t.pageShow(true);
        await t.advance(0);
        expect(t.state().timeData).toEqual(t.bridge.store);
        expect(t.state()).toMatchObject({ active: true, sessionStart: Date.now() });

        await t.advance(20000);
        t.windowEvent('tauriWindowBlurred');
        await t.advance(0);
        expect(t.bridge.store.sessions).toEqual([ended(T0S, 30), platform, ended(T0S + 210, 20)]);
    });
});

describe('maintenance', () => {
    const buttons = [
        {
            button: 'clearCache',
            question: CLEAR_CACHE_QUESTION,
            command: 'clear_app_cache',
            done: '✅ Cache cleared successfully',
            failed: '❌ Failed to clear cache',
            log: 'Failed to clear cache:',
        },
        {
            button: 'clearLocalStorage',
            question: CLEAR_STORAGE_QUESTION,
            command: 'clear_local_storage',
            done: '✅ Local storage cleared',
            failed: '❌ Failed to clear local storage',
            log: 'Failed to clear local storage:',
        },
    ];

    it.each(buttons)('$button asks first and reports its outcome', async ({ button, question, command, done, failed, log }) => {
        const asked = [];
        let answer = false;
        const t = await setup({
            stored: storedRecord({ total: 40 }),
            confirm: (text) => {
                asked.push(text);
                return answer;
            },
        });
        await t.recorder[button]();
        expect(asked).toEqual([question]);
        expect(t.bridge.commands()).not.toContain(command);

        answer = true;
        await t.recorder[button]();
        expect(t.state().status).toBe(done);

        t.bridge.failures[command] = new Error('refused');
        await t.recorder[button]();
        expect(t.state().status).toBe(failed);
        expect(t.logger.lines).toContainEqual(['error', log, new Error('refused')]);
    });

    it('starts tracking anew after clearing the local storage, leaving no old session behind', async () => {
        const t = await setup({ stored: storedRecord({ total: 40, sessions: [{ start_time: 1, end_time: 41, duration: 40 }] }) });
        await t.recorder.clearLocalStorage();
        expect(t.bridge.store).toEqual(storedRecord({ lastSync: T0S }));
        expect(t.state().timeData).toEqual(t.bridge.store);
    });
});
