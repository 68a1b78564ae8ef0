import { MAX_SESSIONS } from './constants.js';

export const toSeconds = (ms) => Math.floor(ms / 1000);

export function newRecord(deviceId, nowSec) {
    return { device_id: deviceId, sessions: [], last_sync: nowSec, total_unsync_time: 0 };
}

// What the program writes after the server accepted a sync; held when the reload brings nothing.
export function clearedRecord(record, nowSec) {
    return newRecord(record.device_id, nowSec);
}

// A copy of the record with `session` in it: it replaces the still-open entry of the same start
// (the earlier save of the same running session), else it is appended; only the newest
// MAX_SESSIONS stay, and the unsynced total is recomputed from what is left.
export function withSession(record, session) {
    const sessions = [...(record.sessions ?? [])];
    const open = sessions.findIndex(
        (s) => s.start_time === session.start_time && (s.end_time === null || s.end_time === undefined),
    );
    if (open >= 0) sessions[open] = session;
    else sessions.push(session);
    const kept = sessions.length > MAX_SESSIONS ? sessions.slice(-MAX_SESSIONS) : sessions;
    const total = kept.reduce((sum, s) => sum + (s.duration || 0), 0);
    return { ...record, sessions: kept, total_unsync_time: total };
}

export function syncedHoursMinutes(totalSeconds) {
    return { hours: Math.floor(totalSeconds / 3600), minutes: Math.floor((totalSeconds % 3600) / 60) };
}
