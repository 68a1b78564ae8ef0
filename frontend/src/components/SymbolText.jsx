// Text whose emoji come from the dashboard's own emoji font. Each symbol is a text node of its
// own: WebKit looks for one font that holds a symbol together with the "as emoji" selector that
// follows it (U+FE0F), finds none on a system without an emoji font, and draws nothing. Alone, the
// symbol takes the dashboard's font; the selector, in the next node, draws nothing anyway. The
// text itself stays the same.
const SYMBOL = /(\p{Extended_Pictographic})/u;

export function SymbolText({ text }) {
    return text
        .split(SYMBOL)
        .map((part, n) => (n % 2 === 1 ? <span key={n}>{part}</span> : part))
        .filter((part) => part !== '');
}
