import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AMBIENT_FPS, RISE_MS, blinkOpacity, createTicker, drawParticles, makeParticles, particleAt } from './ambient.js';

const WIDTH = 1600;
const HEIGHT = 1000;

describe('a particle', () => {
    const particle = { left: 0.25, offset: 0, peak: 0.4 };

    // [fraction of the trip, where it is, how opaque]
    it.each([
        [0, 'below the window', 0],
        [0.05, 'low', 0.2],
        [0.5, 'in the middle', 0.4],
        [0.95, 'high', 0.2],
        [0.9999, 'above the window', 0],
    ])('at %s of its trip is %s with opacity %s', (fraction, _where, alpha) => {
        const at = particleAt(particle, fraction * RISE_MS, WIDTH, HEIGHT);
        expect(at.alpha).toBeCloseTo(alpha, 2);
        expect(at.x).toBeCloseTo(400 + 100 * fraction, 5);
        if (fraction === 0) expect(at.y).toBeGreaterThanOrEqual(HEIGHT);
        if (fraction > 0.999) expect(at.y).toBeLessThan(0);
    });

    it('starts its next trip where the first one started', () => {
        expect(particleAt(particle, RISE_MS * 3 + 1234, WIDTH, HEIGHT)).toEqual(
            particleAt(particle, 1234, WIDTH, HEIGHT),
        );
    });

    it('moves a few pixels from one frame to the next', () => {
        const frame = 1000 / AMBIENT_FPS;
        const step = particleAt(particle, 5000 + frame, WIDTH, HEIGHT).y - particleAt(particle, 5000, WIDTH, HEIGHT).y;
        expect(Math.abs(step)).toBeLessThan(6);
    });
});

describe("the bell's dot", () => {
    it.each([
        [0, 1],
        [375, 0.6],
        [750, 0.2],
        [1125, 0.6],
        [1500, 1],
    ])('at %s ms has opacity %s', (ms, opacity) => {
        expect(blinkOpacity(ms)).toBeCloseTo(opacity, 5);
    });
});

// A context that records what is cleared and drawn.
function recordingContext() {
    const calls = [];
    let alpha = 1;
    let arc = null;
    return {
        calls,
        set globalAlpha(value) {
            alpha = value;
        },
        get globalAlpha() {
            return alpha;
        },
        fillStyle: '',
        clearRect: (x, y, w, h) => calls.push(['clear', x, y, w, h]),
        beginPath: () => {},
        arc: (x, y, r) => {
            arc = [x, y, r];
        },
        fill: () => calls.push(['dot', ...arc, alpha]),
    };
}

describe('drawing the particles', () => {
    it('clears the whole canvas once, then only where particles were', () => {
        let seed = 1;
        const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
        const particles = makeParticles(random);
        const context = recordingContext();
        let previous = drawParticles(context, particles, 0, WIDTH, HEIGHT);
        expect(context.calls[0]).toEqual(['clear', 0, 0, WIDTH, HEIGHT]);

        for (let frame = 1; frame < 40; frame++) {
            const dotsBefore = context.calls.filter((c) => c[0] === 'dot').slice(-previous.length);
            context.calls.length = 0;
            previous = drawParticles(context, particles, frame * 83, WIDTH, HEIGHT, previous);
            const clears = context.calls.filter((c) => c[0] === 'clear');
            // Small squares only, and one over every dot of the frame before: no trails.
            expect(clears.every(([, , , w, h]) => w <= 8 && h <= 8)).toBe(true);
            for (const [, cx, cy, r] of dotsBefore) {
                expect(
                    clears.some(([, x, y, w, h]) => x <= cx - r && y <= cy - r && x + w >= cx + r && y + h >= cy + r),
                ).toBe(true);
            }
        }
    });
});

describe('the ambient ticker', () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    function ticker() {
        const win = { setTimeout: (f, ms) => setTimeout(f, ms), clearTimeout: (id) => clearTimeout(id) };
        return createTicker({ win, now: () => Date.now() });
    }

    it('ticks only while it runs and someone listens, and its clock stops with it', () => {
        const t = ticker();
        const seen = [];
        t.setRunning(true);
        expect(vi.getTimerCount()).toBe(0); // nobody listens yet
        const remove = t.add((elapsed) => seen.push(elapsed));
        expect(seen).toEqual([0]);

        vi.advanceTimersByTime(1000);
        const frames = seen.length - 1;
        expect(frames).toBeGreaterThanOrEqual(AMBIENT_FPS - 1);
        expect(frames).toBeLessThanOrEqual(AMBIENT_FPS);

        t.setRunning(false);
        const stoppedAt = seen.at(-1);
        vi.advanceTimersByTime(60000);
        expect(seen.length - 1).toBe(frames);
        expect(vi.getTimerCount()).toBe(0);

        // Resumes where it stopped, not where the wall clock is.
        t.setRunning(true);
        vi.advanceTimersByTime(200);
        expect(seen.at(-1) - stoppedAt).toBeLessThanOrEqual(200);
        remove();
        expect(vi.getTimerCount()).toBe(0);
    });

    it('one timer serves every listener', () => {
        const t = ticker();
        t.setRunning(true);
        const a = [];
        const b = [];
        t.add((e) => a.push(e));
        t.add((e) => b.push(e));
        expect(vi.getTimerCount()).toBe(1);
        vi.advanceTimersByTime(500);
        expect(a).toEqual(b);
    });
});
