import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { FONT_AWESOME_PATH, floatingNavScript } from './src/navigation/floatingNav.js';
import { glyphFonts } from './tooling/glyphFonts.js';

const ICON_CSS = fileURLToPath(
    new URL('./node_modules/@fortawesome/fontawesome-free/css/all.min.css', import.meta.url),
);
const local = (path) => fileURLToPath(new URL(path, import.meta.url));

// The CDN serves the same file as the package, so the package copy gives its integrity digest.
function iconCssIntegrity() {
    return `sha512-${createHash('sha512').update(readFileSync(ICON_CSS)).digest('base64')}`;
}

// Writes the floating navigation bar as a standalone script for the program to evaluate in
// platform pages (SORVIK_FLOATING_NAV_OUT names the file; SORVIK_LOCAL_ORIGIN is the origin of
// this dashboard, which platform pages must name in full to come back, and the program's address
// for "Open in browser" is on it).
function floatingNavFile(values, integrity) {
    return {
        name: 'sorvik-floating-nav',
        apply: 'build',
        closeBundle() {
            const out = process.env.SORVIK_FLOATING_NAV_OUT;
            if (!out) return;
            mkdirSync(dirname(out), { recursive: true });
            const script = floatingNavScript({
                baseUrl: values.SORVIK_PLATFORM_BASE_URL,
                dashboardUrl: `${values.SORVIK_LOCAL_ORIGIN}/?return=true`,
                openInBrowserUrl: values.SORVIK_LOCAL_ORIGIN + values.SORVIK_OPEN_IN_BROWSER_PATH,
                iconCss: values.SORVIK_SCRIPT_CDN_ORIGIN + FONT_AWESOME_PATH,
                iconCssIntegrity: integrity,
            });
            writeFileSync(out, script);
        },
    };
}

// Build-time settings: the CMake build writes them to a JSON file (config/settings.cmake is their
// one source) and names it in SORVIK_SETTINGS_JSON; the page reads each as __NAME__. A build without
// them would bake in a wrong platform address, so it stops.
function buildSettings() {
    const file = process.env.SORVIK_SETTINGS_JSON;
    if (!file) throw new Error('Missing build settings: SORVIK_SETTINGS_JSON (build through CMake)');
    return JSON.parse(readFileSync(file, 'utf8'));
}

// The unit tests take the product's defaults and constants, with stand-ins for the addresses they
// never reach.
function testSettings() {
    const read = (name) => JSON.parse(readFileSync(local(`../config/${name}`), 'utf8'));
    return {
        ...read('setting_defaults.json'),
        ...read('constants.json'),
        SORVIK_PLATFORM_BASE_URL: 'https://platform.test',
        SORVIK_APP_SIGNATURE_SUFFIX: 'TESTSUFFIX',
        SORVIK_SCRIPT_CDN_ORIGIN: 'https://cdn.test',
    };
}

// A name the page uses but no setting defines would reach the page as an undefined global.
function everySettingDefined() {
    return {
        name: 'sorvik-every-setting-defined',
        apply: 'build',
        renderChunk(code) {
            const missing = code.match(/__SORVIK_[A-Z0-9_]+__/);
            if (missing) throw new Error(`Not a build setting: ${missing[0]}`);
            return null;
        },
    };
}

export default defineConfig(({ mode }) => {
    const values = mode === 'test' ? testSettings() : buildSettings();
    const integrity = iconCssIntegrity();
    return {
        base: '/',
        define: {
            ...Object.fromEntries(
                Object.entries(values).map(([name, value]) => [`__${name}__`, JSON.stringify(value)]),
            ),
            __SORVIK_ICON_CSS_INTEGRITY__: JSON.stringify(integrity),
        },
        plugins: [
            everySettingDefined(),
            floatingNavFile(values, integrity),
            glyphFonts({
                srcDir: local('./src'),
                iconCss: local('./node_modules/@fortawesome/fontawesome-free/css/all.css'),
                iconFont: local('./node_modules/@fortawesome/fontawesome-free/webfonts/fa-solid-900.woff2'),
                emojiFont: local('./node_modules/twemoji-colr-font/twemoji.woff2'),
                outDir: local('./node_modules/.cache/sorvik-glyphs'),
            }),
        ],
        esbuild: { jsx: 'automatic' },
        build: {
            target: 'es2020',
            // One script and one stylesheet; fonts and images stay files of their own.
            cssCodeSplit: false,
            assetsInlineLimit: 0,
            modulePreload: false,
            rollupOptions: {
                output: {
                    inlineDynamicImports: true,
                    assetFileNames: (asset) =>
                        (asset.names ?? []).some((name) => name.endsWith('.css'))
                            ? 'assets/index-[hash][extname]'
                            : 'assets/[name]-[hash][extname]',
                },
            },
        },
        test: {
            include: ['src/**/*.test.js'],
            environment: 'node',
            testTimeout: 5000,
        },
    };
});
