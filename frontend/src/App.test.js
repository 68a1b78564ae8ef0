// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App.jsx';
import { createRecorder } from './recorder/recorder.js';
import { localDate } from './learning/learningTime.js';
import { createFakeBridge, silentLogger } from './testing/fakeBridge.js';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;
// jsdom has no 2D canvas; the particles then draw nothing, as on a system without one.
HTMLCanvasElement.prototype.getContext = () => null;

const DEVICE = { device_id: 'dev-42', device_type: 'desktop', os: 'Linux 6.1', app_version: '1.0.0' };
const START_MS = Date.UTC(2024, 0, 10, 9, 0, 0);
const START_S = START_MS / 1000;

let container;
let root;

beforeEach(() => {
    container = document.createElement('div');
    document.body.appendChild(container);
});

afterEach(() => {
    act(() => root.unmount());
    container.remove();
    window.history.replaceState(null, '', '/');
    vi.restoreAllMocks();
});

// The recorder reads `clock`, so a test can let learning time pass without waiting for it.
async function render({ url = '/', deviceAnswer = DEVICE, failures = {}, history } = {}) {
    window.history.replaceState(null, '', url);
    const bridge = createFakeBridge();
    Object.assign(bridge.failures, failures);
    if (history) bridge.history = history;
    const clock = { ms: START_MS };
    const invoke = (command, args) => {
        if (command === 'get_device_info') {
            return deviceAnswer instanceof Error ? Promise.reject(deviceAnswer) : Promise.resolve(deviceAnswer);
        }
        return bridge.invoke(command, args);
    };
    const recorder = createRecorder({
        invoke,
        windowTarget: window,
        activityTarget: document,
        logger: silentLogger(),
        now: () => clock.ms,
    });
    const opened = [];
    // What the store holds when the page opens shows whether the dashboard session came first.
    const openPage = (path, device) => opened.push({ path, device, stored: bridge.store?.sessions });
    root = createRoot(container);
    act(() => root.render(createElement(App, { invoke, recorder, openPage })));
    const firstText = container.textContent;
    await act(async () => {});
    return { firstText, opened, bridge, clock };
}

const text = () => container.textContent;
const click = (element) => act(() => element.dispatchEvent(new MouseEvent('click', { bubbles: true })));
const button = (label) =>
    [...container.querySelectorAll('button')].find(
        (b) => b.textContent.trim() === label || b.getAttribute('aria-label') === label,
    );

describe('page start', () => {
    it.each([
        { url: '/', first: 'Initializing secure app...', address: '/' },
        { url: '/?return=true', first: 'Sorvik', address: '/' },
        { url: '/?return=false', first: 'Initializing secure app...', address: '/?return=false' },
    ])('opened at $url', async ({ url, first, address }) => {
        const { firstText } = await render({ url });
        expect(firstText).toContain(first);
        expect(window.location.pathname + window.location.search).toBe(address);
        expect(text()).toContain('Ready to continue your learning journey?');
    });

    it('stays usable when the device record cannot be had', async () => {
        const failure = new Error('no device');
        const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
        const { opened } = await render({ deviceAnswer: failure });
        expect(logged).toHaveBeenCalledWith('Device auth error:', failure);
        expect(text()).toContain('All Subjects');
        click(button('Device information'));
        expect(text()).toContain('Loading device information...');
        click(button('Close'));
        click(container.querySelector('.quick-card'));
        await act(async () => {});
        expect(opened).toEqual([{ path: '/CertificateLevel', device: null, stored: undefined }]);
    });
});

describe('device panel', () => {
    it('closes on the backdrop and the close button, not on a click inside', async () => {
        await render();
        const panel = () => container.querySelector('.device-panel');
        for (const closer of [() => container.querySelector('.panel-backdrop'), () => button('Close')]) {
            click(button('Device information'));
            expect(panel()).not.toBeNull();
            click(container.querySelector('.device-table td'));
            click(panel());
            expect(panel()).not.toBeNull();
            click(closer());
            expect(panel()).toBeNull();
        }
    });

    it('shows the device record and the recorder boxes', async () => {
        await render();
        click(button('Device information'));
        const rows = [...container.querySelectorAll('.device-table tr')].map((tr) => tr.textContent);
        expect(rows).toEqual(['Device IDdev-42', 'TypeDesktop', 'Operating SystemLinux 6.1', 'App Version1.0.0']);
        expect(container.querySelector('.mono').textContent).toBe('dev-42');
        for (const label of ['Time Tracking', 'Unsaved Time', 'Last Sync', 'Current Session', 'Sync Time Now', 'Clear Cache', 'Clear Local Storage', 'Show Log File']) {
            expect(text()).toContain(label);
        }
        expect(text()).toContain('⚠️ Warning: Clearing local storage will revoke your access.');
        expect(text()).toContain('This device is registered for secure access to Sorvik');
    });

    it('shows why tracking failed to start and offers the way back', async () => {
        const { bridge } = await render({ failures: { load_local_time_data: new Error('store unreadable') } });
        click(button('Device information'));
        expect(container.querySelector('.status-line').textContent).toBe('⚠️ Time tracking initialization failed');
        expect(button('Clear Cache')).toBeDefined();
        expect(button('Sync Time Now')).toBeUndefined();
        expect(text()).not.toContain('Unsaved Time');

        delete bridge.failures.load_local_time_data;
        click(button('Clear Local Storage'));
        await act(async () => {});
        expect(container.querySelector('.status-line').textContent).toBe('✅ Local storage cleared');
        expect(text()).toContain('Unsaved Time');
        expect(button('Sync Time Now')).toBeDefined();
        expect(bridge.store).toMatchObject({ device_id: DEVICE.device_id, sessions: [] });
    });
});

describe('the log file', () => {
    it('"Show Log File" asks the program to show it, and tells when it cannot', async () => {
        const { bridge } = await render();
        click(button('Device information'));
        click(button('Show Log File'));
        await act(async () => {});
        expect(bridge.commands()).toContain('show_log_file');
        expect(container.querySelector('.status-line')?.textContent ?? '').not.toContain('❌');

        bridge.failures.show_log_file = 'Failed to show the log file: the log file is off';
        click(button('Show Log File'));
        await act(async () => {});
        expect(container.querySelector('.status-line').textContent).toBe('❌ Failed to show the log file: the log file is off');
    });
});

describe('navigation', () => {
    it.each([
        { control: 'the 13th subject tile', find: () => container.querySelectorAll('.subject-tile')[12], path: '/exam?cat=14' },
        { control: '"View All Courses"', find: () => button('View All Courses'), path: '/securedcourses' },
        { control: 'the profile button', find: () => button('Profile'), path: '/user' },
        { control: '"Results"', find: () => button('Results'), path: '/tauri-app-my-results' },
    ])('$control saves the dashboard session, then opens $path with the device record', async ({ find, path }) => {
        const { opened, clock } = await render();
        clock.ms += 90 * 1000;
        click(find());
        expect(text()).toContain('Loading secure content...');
        await act(async () => {});
        const session = { start_time: START_S, end_time: START_S + 90, duration: 90 };
        expect(opened).toEqual([{ path, device: DEVICE, stored: [session] }]);
    });
});

describe('your learning time', () => {
    const section = () => container.querySelector('.learning-time');
    const rows = () => [...section().querySelectorAll('tbody tr')].map((tr) => tr.textContent);

    it('empty: says where the time will show, and has nothing to clear', async () => {
        await render();
        expect(section().querySelector('h3').textContent).toBe('Your learning time');
        expect(section().textContent).toContain('Time you study shows here once it reaches the platform.');
        expect(button('Clear history').disabled).toBe(true);
        expect(rows()).toHaveLength(7);
        expect(section().querySelectorAll('.bar-accepted, .bar-waiting')).toHaveLength(0);
    });

    it('shows what the platform has and what waits, and asks again after a sync', async () => {
        const today = localDate(Date.now());
        const { bridge } = await render({ history: { days: [{ date: today, seconds: 3900 }], pending_seconds: 0 } });
        expect(section().querySelector('.stat-value').textContent).toBe('1h 05m');
        expect(rows().at(-1)).toBe(`${today}1h 05m0s`);
        expect(section().querySelectorAll('.bar-accepted')).toHaveLength(1);
        expect(section().textContent).not.toContain('Time you study shows here');

        const asked = () => bridge.commands().filter((c) => c === 'get_learning_history').length;
        const before = asked();
        click(button('Device information'));
        click(button('Sync Time Now'));
        await act(async () => {});
        expect(asked()).toBe(before + 1);
    });

    it('clears the history only after the learner confirms', async () => {
        const today = localDate(Date.now());
        const { bridge } = await render({ history: { days: [{ date: today, seconds: 60 }], pending_seconds: 0 } });
        const question = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
        click(button('Clear history'));
        await act(async () => {});
        expect(bridge.commands()).not.toContain('clear_learning_history');
        click(button('Clear history'));
        await act(async () => {});
        expect(question).toHaveBeenCalledWith(
            'Clear your learning history on this device? The platform keeps the time it has received.',
        );
        expect(bridge.commands()).toContain('clear_learning_history');
        expect(section().textContent).toContain('Time you study shows here');
        expect(button('Clear history').disabled).toBe(true);
    });
});
