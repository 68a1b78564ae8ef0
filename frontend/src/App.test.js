// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App.jsx';
import { createRecorder } from './recorder/recorder.js';
import { createFakeBridge, silentLogger } from './testing/fakeBridge.js';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const DEVICE = { device_id: 'dev-42', device_type: 'desktop', os: 'Linux 6.1', app_version: '1.0.0' };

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

async function render({ url = '/', deviceAnswer = DEVICE } = {}) {
    window.history.replaceState(null, '', url);
    const bridge = createFakeBridge();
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
    });
    const opened = [];
    const openPage = (path, device) => opened.push({ path, device });
    root = createRoot(container);
    act(() => root.render(createElement(App, { invoke, recorder, openPage })));
    const firstText = container.textContent;
    await act(async () => {});
    return { firstText, opened };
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
        expect(opened).toEqual([{ path: '/CertificateLevel', device: null }]);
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
        for (const label of ['Time Tracking', 'Unsaved Time', 'Last Sync', 'Current Session', 'Sync Time Now', 'Clear Cache', 'Clear Local Storage']) {
            expect(text()).toContain(label);
        }
        expect(text()).toContain('⚠️ Warning: Clearing local storage will revoke your access.');
        expect(text()).toContain('This device is registered for secure access to Sorvik');
    });
});

describe('navigation', () => {
    it.each([
        { control: 'the 13th subject tile', find: () => container.querySelectorAll('.subject-tile')[12], path: '/exam?cat=14' },
        { control: '"View All Courses"', find: () => button('View All Courses'), path: '/securedcourses' },
        { control: 'the profile button', find: () => button('Profile'), path: '/user' },
        { control: '"Results"', find: () => button('Results'), path: '/tauri-app-my-results' },
    ])('$control opens $path with the device record', async ({ find, path }) => {
        const { opened } = await render();
        click(find());
        expect(text()).toContain('Loading secure content...');
        expect(opened).toEqual([{ path, device: DEVICE }]);
    });
});
