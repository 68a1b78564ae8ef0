import { APP_SIGNATURE_SUFFIX, ICON_CSS_INTEGRITY, PLATFORM_BASE_URL, SCRIPT_CDN_ORIGIN } from '../config.js';
import { FONT_AWESOME_PATH, floatingNavScript } from './floatingNav.js';
import { buildPlatformUrl } from './platformLink.js';

export const FLOATING_NAV_DELAY_MS = 1000;

// Replaces the dashboard with a platform page. If this document is still shown a second later
// (a slow platform), the floating bar offers the way back from here.
export function openPlatformPage(path, device, win = window) {
    win.location.href = buildPlatformUrl({
        baseUrl: PLATFORM_BASE_URL,
        path,
        nowMs: Date.now(),
        device,
        signatureSuffix: APP_SIGNATURE_SUFFIX,
    });
    win.setTimeout(() => {
        const doc = win.document;
        if (doc.hidden) return;
        const script = doc.createElement('script');
        script.textContent = floatingNavScript({
            baseUrl: PLATFORM_BASE_URL,
            dashboardUrl: `${win.location.origin}/?return=true`,
            iconCss: SCRIPT_CDN_ORIGIN + FONT_AWESOME_PATH,
            iconCssIntegrity: ICON_CSS_INTEGRITY,
        });
        doc.body.appendChild(script);
    }, FLOATING_NAV_DELAY_MS);
}
