import { useMemo } from 'react';

const COUNT = 50;

function makeParticles() {
    return Array.from({ length: COUNT }, (_, i) => ({
        key: i,
        left: `${Math.random() * 100}%`,
        delay: `${Math.random() * 20}s`,
        opacity: 0.1 + Math.random() * 0.4,
    }));
}

// The particles float by CSS alone (transform and opacity); the page pauses them while hidden.
export function Particles() {
    const particles = useMemo(makeParticles, []);
    return (
        <div className="particles" aria-hidden="true">
            {particles.map((p) => (
                <span
                    key={p.key}
                    className="particle"
                    style={{ left: p.left, animationDelay: p.delay, '--particle-opacity': p.opacity }}
                />
            ))}
        </div>
    );
}
