import { MAX_SESSIONS } from './constants.js';

export const toSeconds = (ms) => Math.floor(ms / 1000);

export function newRecord(deviceId, nowSec) {
    return { device_id: deviceId, sessions: [], last_sync: nowSec, total_unsync_time: 0 };
}

export const isOpen = (session) => session.end_time === null || session.end_time === undefined;

const totalOf = (sessions) => sessions.reduce((sum, s) => sum + (s.duration || 0), 0);

// `held` without the seconds the server accepted in `sent`, by the rules the program applies to
// its store: each sent entry takes the first held entry of the same start; a held entry no
// longer than the sent one goes, a longer one (the session ran on while it was uploaded) keeps
// only what came after the sent part. Saves that landed during the upload thus stay.
export function withoutUploaded(held, sent, nowSec) {
    const sessions = [...(held.sessions ?? [])];
    for (const uploaded of sent.sessions ?? []) {
        const at = sessions.findIndex((s) => s.start_time === uploaded.start_time);
        if (at < 0) continue;
        const entry = sessions[at];
        const sentSeconds = uploaded.duration || 0;
        if ((entry.duration || 0) <= sentSeconds) {
            sessions.splice(at, 1);
        } else {
            sessions[at] = {
                start_time: uploaded.start_time + sentSeconds,
                end_time: entry.end_time,
                duration: entry.duration - sentSeconds,
            };
        }
    }
    return { ...held, sessions, last_sync: nowSec, total_unsync_time: totalOf(sessions) };
}

// A copy of the record with `session` in it: it replaces the still-open entry of the same start
// (the earlier save of the same running session), else it is appended, and the unsynced total is
// recomputed. The page never drops or combines sessions itself: past MAX_SESSIONS the program's
// store combines the oldest, so that every second stays and one place knows what was combined,
// and the page takes the record back from it (pastCap).
export function withSession(record, session) {
    const sessions = [...(record.sessions ?? [])];
    const open = sessions.findIndex((s) => s.start_time === session.start_time && isOpen(s));
    if (open >= 0) sessions[open] = session;
    else sessions.push(session);
    return { ...record, sessions, total_unsync_time: totalOf(sessions) };
}

export const pastCap = (record) => (record.sessions?.length ?? 0) > MAX_SESSIONS;

export function syncedHoursMinutes(totalSeconds) {
    return { hours: Math.floor(totalSeconds / 3600), minutes: Math.floor((totalSeconds % 3600) / 60) };
}
