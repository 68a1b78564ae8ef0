// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { floatingNavScript } from './floatingNav.js';
import { openPlatformPage } from './openPlatformPage.js';

const CONFIG = {
    baseUrl: 'https://platform.test',
    dashboardUrl: 'sorvik://localhost/?return=true',
    openInBrowserUrl: 'sorvik://localhost/open-in-browser',
    iconCss: 'https://cdn.test/ajax/libs/font-awesome/6.5.2/css/all.min.css',
    iconCssIntegrity: 'sha512-abc',
};

const run = (script) => new Function('document', script)(document);
const bars = () => document.querySelectorAll('#tauri-floating-nav');
const iconLinks = () => [...document.querySelectorAll('link[rel="stylesheet"]')].filter((l) => l.href.includes('font-awesome'));

afterEach(() => {
    document.head.innerHTML = '';
    document.body.innerHTML = '';
    vi.useRealTimers();
});

describe('floating navigation bar', () => {
    it('links back to the dashboard and to the platform pages, once however often it runs', () => {
        run(floatingNavScript(CONFIG));
        run(floatingNavScript(CONFIG));
        expect(bars()).toHaveLength(1);
        const links = [...bars()[0].querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')]);
        expect(links).toEqual([
            ['Dashboard', 'sorvik://localhost/?return=true'],
            ['News', 'https://platform.test/tauri-news?app=true'],
            ['Purchase', 'https://platform.test/app-my-purchases?app=true'],
            ['Results', 'https://platform.test/app-my-results?app=true'],
            ['Recordings', 'https://platform.test/secure-recording?app=true'],
            ['Open in browser', 'sorvik://localhost/open-in-browser'],
            ['', 'sorvik://localhost/?return=true'],
        ]);
        expect(iconLinks()).toHaveLength(1);
        expect(iconLinks()[0].integrity).toBe('sha512-abc');
    });

    it('offers "Open in browser" only where the program catches it, as a link the top frame follows', () => {
        run(floatingNavScript(CONFIG));
        const link = [...bars()[0].querySelectorAll('a')].find((a) => a.textContent === 'Open in browser');
        // A link, not a script: the learner's click is what the program asks for, and the page
        // shown, not anything the bar could pass along, is what it opens.
        expect(link.getAttribute('href')).toBe('sorvik://localhost/open-in-browser');
        expect(link.getAttribute('target')).toBeNull();
        expect(link.querySelector('i').className).toBe('fas fa-up-right-from-square');

        const { openInBrowserUrl, ...withoutIt } = CONFIG;
        run(floatingNavScript(withoutIt));
        expect([...bars()[0].querySelectorAll('a')].map((a) => a.textContent)).not.toContain('Open in browser');
    });

    it('leaves a page that already has the icon font alone', () => {
        document.head.innerHTML = '<link rel="stylesheet" href="/themes/font-awesome/all.css">';
        run(floatingNavScript(CONFIG));
        expect(iconLinks()).toHaveLength(1);
        expect(iconLinks()[0].getAttribute('href')).toBe('/themes/font-awesome/all.css');
    });

    it.each([
        { hidden: false, bar: true },
        { hidden: true, bar: false },
    ])('a dashboard still shown one second after leaving gets the bar: $bar', ({ hidden, bar }) => {
        vi.useFakeTimers();
        const win = {
            location: { href: 'sorvik://localhost/', origin: 'sorvik://localhost' },
            document,
            setTimeout: (fn, ms) => setTimeout(fn, ms),
        };
        vi.spyOn(document, 'hidden', 'get').mockReturnValue(hidden);
        openPlatformPage('/live', null, win);
        expect(win.location.href).toMatch(/^https:\/\/platform\.test\/live\?app=true&token=\d+$/);
        vi.advanceTimersByTime(999);
        expect(document.querySelector('script')).toBeNull();
        vi.advanceTimersByTime(1);
        const script = document.querySelector('script');
        expect(script !== null).toBe(bar);
        if (bar) {
            run(script.textContent);
            expect(bars()[0].querySelector('a').getAttribute('href')).toBe('sorvik://localhost/?return=true');
        }
    });
});
