import { useEffect, useRef } from 'react';
import { paintBackdrop, themeColours } from '../backdrop.js';

// The page's glow, in a canvas behind the particles, drawn again when the page changes size (at
// most once a frame while a window is being resized). See backdrop.js for why it is not CSS.
export function Backdrop({ win = window }) {
    const canvasRef = useRef(null);
    useEffect(() => {
        const canvas = canvasRef.current;
        const context = canvas.getContext('2d');
        if (!context) return undefined;
        const colours = themeColours(win);
        let frame = null;
        const paint = () => {
            frame = null;
            paintBackdrop(canvas, context, canvas.clientWidth, canvas.clientHeight, colours);
        };
        paint();
        if (typeof win.ResizeObserver !== 'function') return undefined;
        const observer = new win.ResizeObserver(() => {
            if (frame === null) frame = win.requestAnimationFrame(paint);
        });
        observer.observe(canvas);
        return () => {
            observer.disconnect();
            if (frame !== null) win.cancelAnimationFrame(frame);
        };
    }, [win]);
    return <canvas ref={canvasRef} className="backdrop" aria-hidden="true" />;
}
