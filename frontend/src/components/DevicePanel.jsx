import { useEffect, useRef } from 'react';
import { RecorderBoxes } from './RecorderBoxes.jsx';

const FOCUSABLE = 'button:not([disabled]), [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

// A modal dialog for the keyboard too: focus moves to its close button when it opens, Tab and
// Shift+Tab go round its own controls, Escape closes it, and focus goes back to whatever opened it.
function useDialogFocus(panelRef, onClose) {
    useEffect(() => {
        const panel = panelRef.current;
        const opener = panel.ownerDocument.activeElement;
        panel.querySelector('.panel-close').focus();
        return () => {
            if (opener && typeof opener.focus === 'function' && opener.isConnected) opener.focus();
        };
    }, [panelRef]);

    return (event) => {
        if (event.key === 'Escape') {
            event.stopPropagation();
            onClose();
            return;
        }
        if (event.key !== 'Tab') return;
        const controls = [...panelRef.current.querySelectorAll(FOCUSABLE)];
        if (controls.length === 0) return;
        const first = controls[0];
        const last = controls[controls.length - 1];
        const active = panelRef.current.ownerDocument.activeElement;
        if (event.shiftKey && (active === first || !panelRef.current.contains(active))) {
            event.preventDefault();
            last.focus();
        } else if (!event.shiftKey && active === last) {
            event.preventDefault();
            first.focus();
        }
    };
}

function capitalised(text) {
    return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}

export function DevicePanel({ device, recorder, onClose }) {
    const panelRef = useRef(null);
    const onKeyDown = useDialogFocus(panelRef, onClose);
    return (
        <div
            className="panel-backdrop"
            onClick={(event) => {
                if (event.target === event.currentTarget) onClose();
            }}
        >
            <div
                ref={panelRef}
                className="device-panel"
                role="dialog"
                aria-modal="true"
                aria-labelledby="device-panel-title"
                onKeyDown={onKeyDown}
            >
                <div className="panel-header">
                    <h3 id="device-panel-title">Device Information</h3>
                    <button type="button" className="panel-close" aria-label="Close" onClick={onClose}>
                        <i aria-hidden="true" className="fas fa-times" />
                    </button>
                </div>
                {device ? (
                    <>
                        <table className="device-table">
                            <tbody>
                                <tr>
                                    <th>Device ID</th>
                                    <td className="mono">{device.device_id}</td>
                                </tr>
                                <tr>
                                    <th>Type</th>
                                    <td>{capitalised(device.device_type)}</td>
                                </tr>
                                <tr>
                                    <th>Operating System</th>
                                    <td>{device.os}</td>
                                </tr>
                                <tr>
                                    <th>App Version</th>
                                    <td>{device.app_version}</td>
                                </tr>
                            </tbody>
                        </table>
                        <RecorderBoxes recorder={recorder} />
                    </>
                ) : (
                    <p className="panel-loading">Loading device information...</p>
                )}
                <div className="panel-footer">
                    <i aria-hidden="true" className="fas fa-shield-alt" />
                    <span>This device is registered for secure access to Sorvik</span>
                </div>
            </div>
        </div>
    );
}
