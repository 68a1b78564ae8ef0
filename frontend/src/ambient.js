// The dashboard's decorative motion: particles rising through the background and the bell's
// blinking dot. Both are drawn by one timer at a modest frame rate instead of as CSS animations:
// WebKitGTK without a graphics processor composites the whole window on every frame of any
// running animation, so fifty separately animated particles and a blinking dot at 60 frames a
// second cost more than the rest of the page together. At 12 frames a second, drawn into one
// canvas and one small element, the same motion costs a fraction of that.

export const AMBIENT_FPS = 12;
export const PARTICLE_COUNT = 50;
// One particle's trip from below the window to above it.
export const RISE_MS = 20000;
export const BLINK_MS = 1500;

const PARTICLE_SIZE = 4;
const PARTICLE_DRIFT = 100; // px to the right over one rise
const PARTICLE_COLOUR = '#667eea';
// A late timer (a busy machine, a suspended page) must not make the particles jump.
const LONGEST_STEP_MS = 200;

// Each particle: where it rises (a fraction of the width), how far along its trip it was when the
// motion started, and how opaque it is at its brightest.
export function makeParticles(random = Math.random, count = PARTICLE_COUNT) {
    return Array.from({ length: count }, () => ({
        left: random(),
        offset: random() * RISE_MS,
        peak: 0.1 + random() * 0.4,
    }));
}

// Where a particle is after `elapsed` ms of motion in a window of width x height: the top-left
// corner of its square and its opacity. It fades in over the first tenth of its trip and out over
// the last tenth.
export function particleAt(particle, elapsed, width, height) {
    const progress = ((elapsed + particle.offset) % RISE_MS) / RISE_MS;
    const fade = Math.min(progress, 1 - progress, 0.1) / 0.1;
    return {
        x: particle.left * width + PARTICLE_DRIFT * progress,
        y: height + 10 - PARTICLE_SIZE - (height + 20) * progress,
        alpha: particle.peak * fade,
    };
}

// The bell's dot: fully there at the start of each blink, down to a fifth half-way, eased both
// ways.
export function blinkOpacity(elapsed) {
    const half = ((elapsed % BLINK_MS) / BLINK_MS) * 2;
    const towards = half <= 1 ? half : 2 - half;
    const eased = towards * towards * (3 - 2 * towards);
    return 1 - 0.8 * eased;
}

// One timer for all the decorative motion, so that each frame is one update of the window. It
// ticks only while the motion runs and something listens. The motion's own clock advances only
// on its frames: paused motion resumes where it stopped. `draw(elapsed)` of each listener runs on
// every frame, and once when it is added.
export function createTicker({ win = window, fps = AMBIENT_FPS, now = () => win.performance.now() } = {}) {
    const listeners = new Set();
    let wanted = false;
    let elapsed = 0;
    let last = 0;
    let timer = null;

    const frame = () => {
        const at = now();
        elapsed += Math.min(at - last, LONGEST_STEP_MS);
        last = at;
        for (const draw of listeners) draw(elapsed);
        timer = win.setTimeout(frame, 1000 / fps);
    };
    const sync = () => {
        const run = wanted && listeners.size > 0;
        if (run && timer === null) {
            last = now();
            timer = win.setTimeout(frame, 1000 / fps);
        } else if (!run && timer !== null) {
            win.clearTimeout(timer);
            timer = null;
        }
    };

    return {
        add(draw) {
            listeners.add(draw);
            draw(elapsed);
            sync();
            return () => {
                listeners.delete(draw);
                sync();
            };
        },
        setRunning(running) {
            wanted = running;
            sync();
        },
        get ticking() {
            return timer !== null;
        },
    };
}

// Draws the particles into a 2D context the size of the window, clearing only where particles
// were on the previous frame: what changes on the screen is a few dozen small squares, not the
// whole window. Returns the squares drawn, for the next frame to clear.
//
// Without a graphics processor WebKit still repaints the box around all of a frame's squares,
// which for fifty particles is about the whole window. Splitting them (a canvas per particle,
// a few redrawn on each of 60 frames a second) was measured and does not pay: that path allocates,
// clears and copies a bitmap the size of the box around each frame's changes, so the cost follows
// the box, and particles spread over the window keep it large however they are split; with the
// pointer over the page the overlay scrollbar is repainted on every frame as well, a rectangle the
// height of the window.
export function drawParticles(context, particles, elapsed, width, height, previous = null) {
    if (previous) {
        for (const [x, y] of previous) context.clearRect(x - 1, y - 1, PARTICLE_SIZE + 2, PARTICLE_SIZE + 2);
    } else {
        context.clearRect(0, 0, width, height);
    }
    const drawn = [];
    context.fillStyle = PARTICLE_COLOUR;
    for (const particle of particles) {
        const { x, y, alpha } = particleAt(particle, elapsed, width, height);
        if (alpha <= 0 || y > height || y < -PARTICLE_SIZE) continue;
        context.globalAlpha = alpha;
        context.beginPath();
        context.arc(x + PARTICLE_SIZE / 2, y + PARTICLE_SIZE / 2, PARTICLE_SIZE / 2, 0, 2 * Math.PI);
        context.fill();
        drawn.push([x, y]);
    }
    context.globalAlpha = 1;
    return drawn;
}
