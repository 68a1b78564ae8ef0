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
// this dashboard, which platform pages must name in full to come back).
function floatingNavFile(values, integrity) {
    return {
        name: 'sorvik-floating-nav',
        apply: 'build',
        closeBundle() {
            const out = process.env.SORVIK_FLOATING_NAV_OUT;
            if (!out) return;
            const origin = process.env.SORVIK_LOCAL_ORIGIN;
            if (!origin) throw new Error('SORVIK_FLOATING_NAV_OUT needs SORVIK_LOCAL_ORIGIN');
            mkdirSync(dirname(out), { recursive: true });
            const script = floatingNavScript({
                baseUrl: values.SORVIK_PLATFORM_BASE_URL,
                dashboardUrl: `${origin}/?return=true`,
                iconCss: values.SORVIK_SCRIPT_CDN_ORIGIN + FONT_AWESOME_PATH,
                iconCssIntegrity: integrity,
            });
            writeFileSync(out, script);
        },
    };
}

// Build-time settings come from the environment that the CMake build sets (config/settings.cmake
// is their one source). A build without them would bake in a wrong platform address, so it stops.
const SETTINGS = ['SORVIK_PLATFORM_BASE_URL', 'SORVIK_APP_SIGNATURE_SUFFIX', 'SORVIK_SCRIPT_CDN_ORIGIN'];

// The session recorder's times, whole seconds; test builds of the program shorten them.
const SECOND_SETTINGS = [
    'SORVIK_SAVE_INTERVAL_S',
    'SORVIK_SYNC_CHECK_INTERVAL_S',
    'SORVIK_MIN_SYNC_TIME_S',
    'SORVIK_INACTIVITY_TIMEOUT_S',
];

// Fixed stand-ins for the unit tests, which never reach a platform; the product's times.
const TEST_SETTINGS = {
    SORVIK_PLATFORM_BASE_URL: 'https://platform.test',
    SORVIK_APP_SIGNATURE_SUFFIX: 'TESTSUFFIX',
    SORVIK_SCRIPT_CDN_ORIGIN: 'https://cdn.test',
    SORVIK_SAVE_INTERVAL_S: 300,
    SORVIK_SYNC_CHECK_INTERVAL_S: 3600,
    SORVIK_MIN_SYNC_TIME_S: 60,
    SORVIK_INACTIVITY_TIMEOUT_S: 300,
};

function settings(mode) {
    if (mode === 'test') return TEST_SETTINGS;
    const missing = [...SETTINGS, ...SECOND_SETTINGS].filter((name) => !process.env[name]);
    if (missing.length > 0) {
        throw new Error(`Missing build settings: ${missing.join(', ')} (build through CMake)`);
    }
    const notSeconds = SECOND_SETTINGS.filter((name) => !/^[1-9][0-9]*$/.test(process.env[name]));
    if (notSeconds.length > 0) {
        throw new Error(`Not a positive whole number of seconds: ${notSeconds.join(', ')}`);
    }
    return Object.fromEntries([
        ...SETTINGS.map((name) => [name, process.env[name]]),
        ...SECOND_SETTINGS.map((name) => [name, Number(process.env[name])]),
    ]);
}

export default defineConfig(({ mode }) => {
    const values = settings(mode);
    const integrity = iconCssIntegrity();
    return {
        base: '/',
        define: {
            ...Object.fromEntries(
                [...SETTINGS, ...SECOND_SETTINGS].map((name) => [
                    `__${name}__`,
                    JSON.stringify(values[name]),
                ]),
            ),
            __SORVIK_ICON_CSS_INTEGRITY__: JSON.stringify(integrity),
        },
        plugins: [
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
