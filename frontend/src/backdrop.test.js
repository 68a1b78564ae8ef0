import { describe, expect, it } from 'vitest';
import { glowRadius, paintBackdrop } from './backdrop.js';

// A 2D context that remembers the gradient it was asked for and what was filled with it.
function fakeCanvas() {
    const calls = [];
    const canvas = { width: 300, height: 150, dataset: {} };
    const context = {
        createRadialGradient: (...args) => {
            const gradient = { args, stops: [], addColorStop: (at, colour) => gradient.stops.push([at, colour]) };
            return gradient;
        },
        fillRect: (...args) => calls.push({ fill: context.fillStyle, rect: args }),
    };
    return { canvas, context, calls };
}

describe('the backdrop glow', () => {
    it.each([
        // "circle at 20% 0%" reaches the farthest corner: the bottom right one, whatever the shape.
        { width: 1000, height: 0, radius: 800 },
        { width: 1000, height: 600, radius: 1000 },
        { width: 100, height: 1000, radius: Math.hypot(80, 1000) },
    ])('of a $width x $height page reaches $radius px', ({ width, height, radius }) => {
        expect(glowRadius(width, height)).toBeCloseTo(radius, 6);
    });

    it('is drawn as the page gradient at the canvas size, once for each size', () => {
        const { canvas, context, calls } = fakeCanvas();
        const colours = { inner: '#12142d', outer: '#0a0b1e' };
        expect(paintBackdrop(canvas, context, 1920, 1301, colours, 0.5)).toBe(true);
        expect([canvas.width, canvas.height]).toEqual([960, 651]);
        expect(calls).toHaveLength(1);
        expect(calls[0].rect).toEqual([0, 0, 960, 651]);
        const { args, stops } = calls[0].fill;
        expect(args.slice(0, 5)).toEqual([192, 0, 0, 192, 0]);
        expect(args[5]).toBeCloseTo(glowRadius(960, 651), 6);
        expect(stops).toEqual([[0, '#12142d'], [0.6, '#0a0b1e']]);

        expect(paintBackdrop(canvas, context, 1920, 1301, colours, 0.5)).toBe(false);
        expect(paintBackdrop(canvas, context, 1280, 1301, colours, 0.5)).toBe(true);
        expect(calls).toHaveLength(2);
        expect(canvas.width).toBe(640);
    });
});
