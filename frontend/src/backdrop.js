// The dashboard's backdrop: a glow from the top left over the whole page, as the CSS gradient
// radial-gradient(circle at 20% 0%, var(--bg-2) 0%, var(--bg) 60%) draws it on the page. It is drawn into
// a canvas instead, once for each size of the page: without a graphics processor WebKit repaints the
// whole window on each frame of the particles (it paints the bounding box of a frame's changes once
// they are many), and a CSS gradient is worked out again for every pixel of every repaint, about a
// quarter of the motion's cost. Repainting a canvas is a copy. The glow spans a few shades, so a
// canvas at half the page's size, stretched, shows the same pixels within one shade.

const BACKDROP_SCALE = 0.5;
const CENTRE_X = 0.2; // "at 20% 0%"
const OUTER_STOP = 0.6;

// The glow's two colours, from the theme's custom properties (styles/app.css).
export function themeColours(win) {
    const style = win.getComputedStyle(win.document.documentElement);
    return { inner: style.getPropertyValue('--bg-2').trim(), outer: style.getPropertyValue('--bg').trim() };
}

// A CSS circle with no size reaches the farthest corner of its box.
export function glowRadius(width, height) {
    return Math.hypot(Math.max(CENTRE_X, 1 - CENTRE_X) * width, height);
}

// Draws the glow for a page of width x height CSS pixels; nothing when the canvas has it already.
export function paintBackdrop(canvas, context, width, height, { inner, outer }, scale = BACKDROP_SCALE) {
    const w = Math.max(1, Math.ceil(width * scale));
    const h = Math.max(1, Math.ceil(height * scale));
    if (canvas.width === w && canvas.height === h && canvas.dataset.painted === 'true') return false;
    canvas.width = w;
    canvas.height = h;
    const cx = CENTRE_X * w;
    const gradient = context.createRadialGradient(cx, 0, 0, cx, 0, glowRadius(w, h));
    gradient.addColorStop(0, inner);
    gradient.addColorStop(OUTER_STOP, outer);
    context.fillStyle = gradient;
    context.fillRect(0, 0, w, h);
    canvas.dataset.painted = 'true';
    return true;
}
