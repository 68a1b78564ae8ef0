import { defineConfig } from 'vite';

// Build-time settings come from the environment that the CMake build sets (config/settings.cmake
// is their one source). A build without them would bake in a wrong platform address, so it stops.
const SETTINGS = ['SORVIK_PLATFORM_BASE_URL', 'SORVIK_APP_SIGNATURE_SUFFIX', 'SORVIK_SCRIPT_CDN_ORIGIN'];

// Fixed stand-ins for the unit tests, which never reach a platform.
const TEST_SETTINGS = {
    SORVIK_PLATFORM_BASE_URL: 'https://platform.test',
    SORVIK_APP_SIGNATURE_SUFFIX: 'TESTSUFFIX',
    SORVIK_SCRIPT_CDN_ORIGIN: 'https://cdn.test',
};

function settings(mode) {
    if (mode === 'test') return TEST_SETTINGS;
    const missing = SETTINGS.filter((name) => !process.env[name]);
    if (missing.length > 0) {
        throw new Error(`Missing build settings: ${missing.join(', ')} (build through CMake)`);
    }
    return Object.fromEntries(SETTINGS.map((name) => [name, process.env[name]]));
}

export default defineConfig(({ mode }) => {
    const values = settings(mode);
    return {
        base: '/',
        define: Object.fromEntries(
            SETTINGS.map((name) => [`__${name}__`, JSON.stringify(values[name])]),
        ),
        esbuild: { jsx: 'automatic' },
        build: {
            target: 'es2020',
            // One script and one stylesheet; fonts and images stay files of their own.
            cssCodeSplit: false,
            assetsInlineLimit: 0,
            modulePreload: false,
            rollupOptions: { output: { inlineDynamicImports: true } },
        },
        test: {
            include: ['src/**/*.test.js'],
            environment: 'node',
            testTimeout: 5000,
        },
    };
});
