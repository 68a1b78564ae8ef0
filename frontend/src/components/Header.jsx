import { useEffect, useRef } from 'react';
import { blinkOpacity } from '../ambient.js';

// The unread dot on the bell blinks on the ambient ticker's frames.
function BlinkingDot({ ticker }) {
    const ref = useRef(null);
    useEffect(() => {
        let shown = '';
        return ticker.add((elapsed) => {
            const opacity = blinkOpacity(elapsed).toFixed(2);
            if (opacity === shown) return;
            shown = opacity;
            ref.current.style.opacity = opacity;
        });
    }, [ticker]);
    return <span ref={ref} className="bell-dot" />;
}

export function Header({ greeting, ticker, onDeviceInfo, onUser }) {
    return (
        <header className="header">
            <div className="brand">
                <div className="brand-icon">
                    <i aria-hidden="true" className="fas fa-graduation-cap" />
                </div>
                <div>
                    <h1>Sorvik</h1>
                    <p>Professional Learning Platform</p>
                </div>
            </div>
            <div className="greeting">
                <h2>{greeting}!</h2>
                <p>Ready to continue your learning journey?</p>
            </div>
            <div className="header-actions">
                <button type="button" className="icon-button bell" aria-label="Notifications">
                    <i aria-hidden="true" className="fas fa-bell" />
                    <BlinkingDot ticker={ticker} />
                </button>
                <button type="button" className="icon-button" aria-label="Device information" onClick={onDeviceInfo}>
                    <i aria-hidden="true" className="fas fa-info-circle" />
                </button>
                <button type="button" className="user-button" onClick={onUser}>
                    <i aria-hidden="true" className="fas fa-user-circle" />
                    <span>My Account</span>
                </button>
                <button type="button" className="profile-button" aria-label="Profile" onClick={onUser}>
                    <i aria-hidden="true" className="fas fa-user" />
                </button>
            </div>
        </header>
    );
}
