import { useEffect, useState, useSyncExternalStore } from 'react';
import { formatDuration } from '../recorder/duration.js';
import { statusColor } from '../recorder/statusColor.js';
import { currentSessionText } from '../recorder/view.js';
import { SymbolText } from './SymbolText.jsx';

// "Current Session" counts up only while the panel shows it.
function useNow(enabled) {
    const [now, setNow] = useState(() => Date.now());
    useEffect(() => {
        if (!enabled) return undefined;
        setNow(Date.now());
        const timer = setInterval(() => setNow(Date.now()), 1000);
        return () => clearInterval(timer);
    }, [enabled]);
    return now;
}

export function RecorderBoxes({ recorder }) {
    const state = useSyncExternalStore(recorder.subscribe, recorder.getState);
    const now = useNow(state.active);
    const record = state.timeData;
    return (
        <>
            {(record || state.status) && (
                <TimeTrackingBox recorder={recorder} state={state} record={record} now={now} />
            )}
            {/* Always there: clearing the local storage is the way back when tracking failed to start.
                The log comes first, so that the warning stays under the button it is about. */}
            <div className="panel-box">
                <h4>
                    <i aria-hidden="true" className="fas fa-tools" /> Maintenance
                </h4>
                <div className="panel-buttons">
                    <button
                        type="button"
                        className="panel-button"
                        title="Opens the folder of the app's log file, to send to support"
                        onClick={() => recorder.showLogFile()}
                    >
                        <i aria-hidden="true" className="fas fa-folder-open" /> Show Log File
                    </button>
                    <button type="button" className="panel-button" onClick={() => recorder.clearCache()}>
                        <i aria-hidden="true" className="fas fa-broom" /> Clear Cache
                    </button>
                    <button type="button" className="panel-button danger" onClick={() => recorder.clearLocalStorage()}>
                        <i aria-hidden="true" className="fas fa-trash-alt" /> Clear Local Storage
                    </button>
                </div>
                <p className="warning-note">
                    <SymbolText text="⚠️ Warning: Clearing local storage will revoke your access." />
                </p>
            </div>
        </>
    );
}

// Without a record (tracking has not started, or failed to) only the status line can say why.
function TimeTrackingBox({ recorder, state, record, now }) {
    return (
        <div className="panel-box">
            <h4>
                <i aria-hidden="true" className="fas fa-clock" /> Time Tracking
            </h4>
            {record && <TrackingRows recorder={recorder} state={state} record={record} now={now} />}
            {state.status && (
                <p className="status-line" style={{ color: statusColor(state.status) }}>
                    <SymbolText text={state.status} />
                </p>
            )}
        </div>
    );
}

function TrackingRows({ recorder, state, record, now }) {
    return (
        <>
            <div className="info-row">
                <span>Unsaved Time</span>
                <span>{formatDuration(record.total_unsync_time)}</span>
            </div>
            <div className="info-row">
                <span>Last Sync</span>
                <span>{new Date(record.last_sync * 1000).toLocaleString()}</span>
            </div>
            <div className="info-row">
                <span>Current Session</span>
                <span>{currentSessionText(state, now)}</span>
            </div>
            <button
                type="button"
                className="panel-button primary"
                disabled={state.syncing}
                onClick={() => recorder.requestSync()}
            >
                {state.syncing ? (
                    <>
                        <i aria-hidden="true" className="fas fa-sync-alt fa-spin" /> Syncing...
                    </>
                ) : (
                    <>
                        <i aria-hidden="true" className="fas fa-sync-alt" /> Sync Time Now
                    </>
                )}
            </button>
        </>
    );
}
