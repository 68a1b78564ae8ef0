// Build step: the dashboard carries only the glyphs it shows. The icons are a subset of Font
// Awesome's solid set (the only set it uses; woff2, which every engine we ship on reads), and the
// few emoji of its status lines are a subset of Twemoji's colour font, so that they show on a
// system without an emoji font. Both are found by reading the dashboard's sources, so a new icon
// or status symbol is carried without a list to keep.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const GLYPHS_CSS = 'virtual:glyph-fonts.css';
export const EMOJI_FAMILY = 'Sorvik Emoji';

// Icon classes that style an icon rather than name one.
const ICON_HELPERS = new Set(['fa-spin']);
// fontTools (Debian's python3-fonttools) keeps colour layers, which harfbuzz's WebAssembly build
// for npm drops; Debian's own interpreter is the one that has it.
const SUBSET_SCRIPT = fileURLToPath(new URL('./subset_font.py', import.meta.url));
const PYTHON = '/usr/bin/python3';

function subsetFont(font, points, output) {
    execFileSync(PYTHON, [SUBSET_SCRIPT, font, output, ...points.map((point) => point.toString(16))], {
        stdio: ['ignore', 'ignore', 'pipe'],
    });
}

function sourceFiles(dir) {
    return readdirSync(dir, { withFileTypes: true, recursive: true })
        .filter((entry) => entry.isFile() && /\.jsx?$/.test(entry.name) && !/\.test\.js$/.test(entry.name))
        .map((entry) => join(entry.parentPath ?? entry.path, entry.name))
        .filter((path) => !path.includes('/testing/'));
}

// Every icon name (`fa-…`) and emoji code point in the sources.
export function glyphsUsed(texts) {
    const icons = new Set();
    const emoji = new Set();
    for (const text of texts) {
        for (const [name] of text.matchAll(/\bfa-[a-z0-9]+(?:-[a-z0-9]+)*/g)) icons.add(name);
        for (const [symbol] of text.matchAll(/\p{Extended_Pictographic}/gu)) emoji.add(symbol.codePointAt(0));
    }
    return { icons: [...icons].sort(), emoji: [...emoji].sort((a, b) => a - b) };
}

// Code point of each icon name (aliases included), from Font Awesome's own stylesheet.
export function iconCodePoints(css) {
    const points = new Map();
    for (const [, name, hex] of css.matchAll(/\.(fa-[a-z0-9-]+)::before\s*\{\s*content:\s*"\\([0-9a-f]+)"/g))
        points.set(name, parseInt(hex, 16));
    return points;
}

const hex = (point) => point.toString(16);

export function glyphStylesheet({ icons, emoji, iconFont, emojiFont }) {
    const rules = [
        `@font-face {
    font-family: 'Font Awesome 6 Free';
    font-style: normal;
    font-weight: 900;
    font-display: block;
    src: url('./${iconFont}') format('woff2');
}`,
        `.fas {
    -webkit-font-smoothing: antialiased;
    display: inline-block;
    font-family: 'Font Awesome 6 Free';
    font-style: normal;
    font-variant: normal;
    font-weight: 900;
    line-height: 1;
    text-rendering: auto;
}`,
        `.fa-spin {
    animation: fa-spin 2s linear infinite;
}
@keyframes fa-spin {
    from {
        transform: rotate(0deg);
    }
    to {
        transform: rotate(360deg);
    }
}`,
        ...icons.map(([name, point]) => `.${name}::before {\n    content: '\\${hex(point)}';\n}`),
    ];
    if (emoji.length > 0) {
        rules.push(`@font-face {
    font-family: '${EMOJI_FAMILY}';
    font-display: block;
    src: url('./${emojiFont}') format('woff2');
    unicode-range: ${emoji.map((point) => `U+${hex(point).toUpperCase()}`).join(', ')};
}`);
    }
    return `${rules.join('\n\n')}\n`;
}

// Vite plugin: `import 'virtual:glyph-fonts.css'` gives the icon and emoji fonts, cut to what the
// sources use, with their @font-face rules and the icon classes.
export function glyphFonts({ srcDir, iconCss, iconFont, emojiFont, outDir }) {
    let stylesheet = null;
    return {
        name: 'sorvik-glyph-fonts',
        async buildStart() {
            const used = glyphsUsed(sourceFiles(srcDir).map((path) => readFileSync(path, 'utf8')));
            const points = iconCodePoints(readFileSync(iconCss, 'utf8'));
            const unknown = used.icons.filter((name) => !points.has(name) && !ICON_HELPERS.has(name));
            if (unknown.length > 0) throw new Error(`Not icons of Font Awesome's solid set: ${unknown.join(', ')}`);
            const icons = used.icons.filter((name) => points.has(name)).map((name) => [name, points.get(name)]);
            const emoji = used.emoji;

            mkdirSync(outDir, { recursive: true });
            subsetFont(iconFont, icons.map(([, point]) => point), join(outDir, 'icons.woff2'));
            if (emoji.length > 0) subsetFont(emojiFont, emoji, join(outDir, 'emoji.woff2'));
            stylesheet = join(outDir, 'glyphs.css');
            writeFileSync(stylesheet, glyphStylesheet({ icons, emoji, iconFont: 'icons.woff2', emojiFont: 'emoji.woff2' }));
        },
        resolveId(id) {
            return id === GLYPHS_CSS ? stylesheet : null;
        },
    };
}
