import { RecorderBoxes } from './RecorderBoxes.jsx';

function capitalised(text) {
    return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}

export function DevicePanel({ device, recorder, onClose }) {
    return (
        <div
            className="panel-backdrop"
            onClick={(event) => {
                if (event.target === event.currentTarget) onClose();
            }}
        >
            <div className="device-panel" role="dialog" aria-modal="true" aria-labelledby="device-panel-title">
                <div className="panel-header">
                    <h3 id="device-panel-title">Device Information</h3>
                    <button type="button" className="panel-close" aria-label="Close" onClick={onClose}>
                        <i className="fas fa-times" />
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
                    <i className="fas fa-shield-alt" />
                    <span>This device is registered for secure access to Sorvik</span>
                </div>
            </div>
        </div>
    );
}
