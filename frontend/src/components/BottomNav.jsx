import { BOTTOM_NAV } from '../data/dashboard.js';

export function BottomNav({ active, onSelect }) {
    return (
        <nav className="bottom-nav">
            {BOTTOM_NAV.map((entry) => (
                <button
                    type="button"
                    key={entry.id}
                    className={`nav-item${active === entry.id ? ' active' : ''}`}
                    onClick={() => onSelect(entry)}
                >
                    <i aria-hidden="true" className={`fas ${entry.icon}`} />
                    <span>{entry.label}</span>
                </button>
            ))}
        </nav>
    );
}
