import { useEffect, useRef } from 'react';
import { drawParticles, makeParticles } from '../ambient.js';

// The particles rise in one canvas behind the content, drawn by the dashboard's ambient ticker;
// when the motion rests, the last frame stays.
export function Particles({ ticker, win = window }) {
    const canvasRef = useRef(null);
    useEffect(() => {
        const canvas = canvasRef.current;
        const context = canvas.getContext('2d');
        if (!context) return undefined;
        const particles = makeParticles();
        let width = 0;
        let height = 0;
        let previous = null;
        let elapsed = 0;
        const fit = () => {
            const ratio = win.devicePixelRatio || 1;
            width = win.innerWidth;
            height = win.innerHeight;
            canvas.width = Math.round(width * ratio);
            canvas.height = Math.round(height * ratio);
            context.setTransform(ratio, 0, 0, ratio, 0, 0);
            previous = drawParticles(context, particles, elapsed, width, height);
        };
        fit();
        const remove = ticker.add((at) => {
            elapsed = at;
            previous = drawParticles(context, particles, elapsed, width, height, previous);
        });
        win.addEventListener('resize', fit);
        return () => {
            remove();
            win.removeEventListener('resize', fit);
        };
    }, [ticker, win]);
    return <canvas ref={canvasRef} className="particles" aria-hidden="true" />;
}
