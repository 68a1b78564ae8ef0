import {
    ACTIVITY_EVENTS,
    CHECKPOINT_INTERVAL,
    DAILY_SYNC_DELAY,
    INACTIVITY_TIMEOUT,
    LEAVE_SAVE_WAIT_MS,
    MIN_SESSION_SECONDS,
    MIN_SYNC_SECONDS,
    MIN_SYNC_TIME,
    NOTHING_TO_SYNC_STATUS_MS,
    SAVE_INTERVAL,
    SYNC_CHECK_INTERVAL,
    SYNC_INTERVAL,
    SYNC_STATUS_MS,
    WINDOW_BLURRED,
    WINDOW_CLOSING,
    WINDOW_FOCUSED,
} from './constants.js';
import { createTaskQueue } from './taskQueue.js';
import {
    isOpen,
    newRecord,
    pastCap,
    syncedHoursMinutes,
    toSeconds,
    withSession,
    withoutUploaded,
} from './timeRecord.js';

export const CLEAR_CACHE_QUESTION = 'This will clear all cached data and reload the app. Continue?';
export const CLEAR_STORAGE_QUESTION =
    'This will clear all local data including unsaved time tracking. Continue?';

function errorText(error) {
    if (typeof error === 'string') return error;
    return error && error.message !== undefined ? error.message : String(error);
}

// The learning-time recorder of the dashboard. Plain object, no UI: the page subscribes to its
// state. `invoke` calls a program command; `windowTarget` receives the window's focus, blur,
// closing, pagehide and pageshow events; `activityTarget` (the document) the learner's input.
//
// A running session is an object { startMs, baseSec }: `baseSec` is where its next record entry
// starts. It equals the session start until a sync has sent part of the running session; from
// then on only the time after what was sent is recorded, so nothing is counted twice.
export function createRecorder({
    invoke,
    windowTarget,
    activityTarget,
    logger = console,
    confirm = () => true,
    now = () => Date.now(),
}) {
    const queue = createTaskQueue();
    const listeners = new Set();
    const startMs = now();

    let state = {
        timeData: null,
        sessionStart: startMs,
        active: true,
        status: '',
        syncing: false,
    };
    let device = null;
    let session = { startMs, baseSec: toSeconds(startMs) };
    // Sessions whose still-open entry is in the held record (see the sync).
    let openInRecord = new Set();
    // The last upload the server accepted, and how many it has accepted: a save that was on its
    // way while one was accepted is trimmed by it (see writeEntry).
    let lastUpload = null;
    let uploadsAccepted = 0;
    let lastActivity = startMs;
    let trackingRequested = false;
    let activityTracking = false;
    let inactivityTimer = null;
    let saveTimer = null;
    let checkpointTimer = null;
    let syncCheckTimer = null;
    let dailySyncTimer = null;
    let statusTimer = null;
    let started = false;
    let disposed = false;
    // The program's last word on the window's focus, once it has said one.
    let windowBlurred = false;

    function update(patch) {
        state = { ...state, ...patch };
        for (const listener of listeners) listener();
    }

    // A status cleared later is cleared only if nothing replaced it meanwhile.
    function setStatus(text, clearAfterMs) {
        clearTimeout(statusTimer);
        statusTimer = null;
        update({ status: text });
        if (clearAfterMs !== undefined) clearStatusLater(clearAfterMs);
    }

    function clearStatusLater(ms) {
        const shown = state.status;
        clearTimeout(statusTimer);
        statusTimer = setTimeout(() => {
            statusTimer = null;
            if (state.status === shown) update({ status: '' });
        }, ms);
    }

    // ----- saving ------------------------------------------------------------------------------

    // Writes one entry for `entrySession` ending at `endSec`. Runs inside the queue, so the held
    // record is the one the previous store command left; only an accepted upload changes it
    // while the save is on its way.
    async function writeEntry(entrySession, endSec, ended) {
        const record = state.timeData;
        if (!record || !device) return false;
        const whole = endSec - toSeconds(entrySession.startMs);
        const duration = endSec - entrySession.baseSec;
        if (whole < MIN_SESSION_SECONDS || duration <= 0) return false;
        const next = withSession(record, {
            start_time: entrySession.baseSec,
            end_time: ended ? endSec : null,
            duration,
        });
        const uploadsBefore = uploadsAccepted;
        try {
            await invoke('save_local_time_data', { timeData: next });
        } catch (error) {
            logger.error('Failed to save time data:', error);
            return false;
        }
        // `next` was built before the server accepted an upload that this save still carries;
        // the program takes the uploaded seconds out of it, and so does the page. (A later
        // upload first saves through the queue, so at most one can pass a save.)
        let held =
            uploadsAccepted === uploadsBefore ? next : withoutUploaded(next, lastUpload.sent, lastUpload.atSec);
        if (pastCap(held)) {
            // The store combined the oldest sessions; from now on the page holds them as it does.
            try {
                held = (await invoke('load_local_time_data')) ?? held;
            } catch (error) {
                logger.error('Failed to load time data:', error);
            }
        }
        update({ timeData: held });
        if (ended) openInRecord.delete(entrySession);
        else openInRecord.add(entrySession);
        logger.log(`Time saved locally: ${duration}s (Total unsync: ${held.total_unsync_time}s)`);
        return true;
    }

    // The running session, measured when the queue gets to it.
    function saveOpenSessionNow() {
        if (!state.active) return Promise.resolve(false);
        return writeEntry(session, toSeconds(now()), false);
    }

    function queueOpenSave() {
        if (!device) return Promise.resolve(false);
        return queue.run(saveOpenSessionNow);
    }

    // Ends the running session at `endMs`; its end is fixed now, whatever waits in the queue.
    function queueEndedSave(endMs) {
        if (!device || !state.active) return;
        const ending = session;
        const endSec = toSeconds(Math.max(endMs, ending.startMs));
        queue.run(() => writeEntry(ending, endSec, true));
    }

    // ----- session state -----------------------------------------------------------------------

    function armInactivityTimer(ms) {
        clearTimeout(inactivityTimer);
        inactivityTimer = setTimeout(onInactivityTimer, ms);
    }

    function beginSession(atMs) {
        session = { startMs: atMs, baseSec: toSeconds(atMs) };
        lastActivity = atMs;
        update({ active: true, sessionStart: atMs });
        armInactivityTimer(INACTIVITY_TIMEOUT);
    }

    function endSession(atMs) {
        queueEndedSave(atMs);
        clearTimeout(inactivityTimer);
        inactivityTimer = null;
        update({ active: false });
    }

    // Time while the device slept or the page's timers were frozen is no learning time: once more
    // than the inactivity timeout lies behind the last activity, the session ended back then.
    function endIfStale(atMs) {
        if (!state.active || atMs - lastActivity < INACTIVITY_TIMEOUT) return false;
        logger.log('User inactive, ending session');
        endSession(lastActivity + INACTIVITY_TIMEOUT);
        return true;
    }

    function onInactivityTimer() {
        inactivityTimer = null;
        if (!state.active) return;
        const idle = now() - lastActivity;
        if (idle < INACTIVITY_TIMEOUT) {
            armInactivityTimer(INACTIVITY_TIMEOUT - idle);
            return;
        }
        endIfStale(now());
    }

    function onActivity() {
        const t = now();
        endIfStale(t);
        if (!state.active) {
            beginSession(t);
            logger.log('Activity detected - starting new session');
            return;
        }
        lastActivity = t;
        // One pending timer re-checks on expiry instead of a new timer per mouse move.
        if (inactivityTimer === null) armInactivityTimer(INACTIVITY_TIMEOUT);
    }

    function onFocused() {
        windowBlurred = false;
        const t = now();
        endIfStale(t);
        if (!state.active) {
            beginSession(t);
            logger.log('Window focused - starting new session');
        }
    }

    // Ends the running session at now, unless it already ended; says whether it was running.
    function endRunningSession() {
        const t = now();
        if (endIfStale(t) || !state.active) return false;
        endSession(t);
        return true;
    }

    function onBlurred() {
        windowBlurred = true;
        if (endRunningSession()) logger.log('Window blurred - ending session');
    }

    // Whatever replaces the page (a link, the program, a reload) ends the dashboard session.
    function onPageHide() {
        if (endRunningSession()) logger.log('Page hidden - ending session');
    }

    // Back from the back-forward cache: while the page slept the program may have stored time
    // from platform pages, which a save from the old copy would not carry.
    function onPageShow(event) {
        if (!event.persisted) return;
        endRunningSession();
        if (trackingRequested) queue.run(loadOrCreateRecord);
        beginSession(now());
        logger.log('Page restored - starting new session');
    }

    // Ends the dashboard session before a platform page replaces it. Resolves once its save has
    // finished, or after LEAVE_SAVE_WAIT_MS if the store does not answer; never rejects.
    function leave() {
        if (endRunningSession()) logger.log('Leaving the dashboard - ending session');
        return new Promise((resolve) => {
            const timer = setTimeout(resolve, LEAVE_SAVE_WAIT_MS);
            queue.idle().then(() => {
                clearTimeout(timer);
                resolve();
            });
        });
    }

    function onClosing() {
        const t = now();
        if (endIfStale(t) || !state.active) return;
        queueEndedSave(t);
        // The window may stay open after all; what follows is a new session.
        session = { startMs: t, baseSec: toSeconds(t) };
        update({ sessionStart: t });
    }

    function onSaveTimer() {
        if (!state.active || endIfStale(now())) return;
        queueOpenSave();
    }

    // ----- tracking ----------------------------------------------------------------------------

    async function loadOrCreateRecord() {
        try {
            const loaded = await invoke('load_local_time_data');
            openInRecord = new Set();
            if (loaded) {
                update({ timeData: loaded });
                if (now() - loaded.last_sync * 1000 >= SYNC_INTERVAL) {
                    setStatus('📅 Time for daily sync...');
                    clearTimeout(dailySyncTimer);
                    dailySyncTimer = setTimeout(requestSync, DAILY_SYNC_DELAY);
                }
            } else {
                const record = newRecord(device.device_id, toSeconds(now()));
                update({ timeData: record });
                await invoke('save_local_time_data', { timeData: record });
            }
            clearInterval(saveTimer);
            clearInterval(checkpointTimer);
            clearInterval(syncCheckTimer);
            saveTimer = setInterval(onSaveTimer, SAVE_INTERVAL);
            checkpointTimer =
                CHECKPOINT_INTERVAL < SAVE_INTERVAL ? setInterval(onSaveTimer, CHECKPOINT_INTERVAL) : null;
            syncCheckTimer = setInterval(syncCheck, SYNC_CHECK_INTERVAL);
            startActivityTracking();
        } catch (error) {
            logger.error('Failed to initialize time tracking:', error);
            setStatus('⚠️ Time tracking initialization failed');
        }
    }

    function startTracking() {
        trackingRequested = true;
        return queue.run(loadOrCreateRecord);
    }

    function startActivityTracking() {
        if (activityTracking || disposed) return;
        activityTracking = true;
        for (const name of ACTIVITY_EVENTS) {
            activityTarget.addEventListener(name, onActivity, { passive: true });
        }
        // The first run stands for the learner who has just opened the page. Tracking starts only
        // once the program has answered for the device, and by then the window may have told the
        // page it lost the focus: a session begun then would count time nobody spent in the
        // window, up to the inactivity timeout. It begins with the focus or the learner's input.
        if (!windowBlurred) onActivity();
    }

    // ----- sync --------------------------------------------------------------------------------

    // The running session counts towards what is due, so the check saves it first and decides
    // on the record that save left.
    async function syncCheck() {
        if (!state.timeData || state.syncing) return;
        endIfStale(now());
        await queueOpenSave();
        const record = state.timeData;
        if (!record || state.syncing) return;
        const due =
            now() - record.last_sync * 1000 >= SYNC_INTERVAL ||
            record.total_unsync_time >= MIN_SYNC_TIME;
        if (due) requestSync();
    }

    // After the server took `sent`, running sessions continue from where their sent entry ended,
    // and the held record keeps what it has beyond `sent`: saves that landed during the upload.
    function markSent(sent, atSec) {
        for (const running of openInRecord) {
            const entry = sent.sessions.find((s) => s.start_time === running.baseSec && isOpen(s));
            if (entry) running.baseSec += entry.duration;
        }
        lastUpload = { sent, atSec };
        uploadsAccepted += 1;
        if (!state.timeData) return;
        const held = withoutUploaded(state.timeData, sent, atSec);
        update({ timeData: held });
        openInRecord = new Set(
            [...openInRecord].filter((running) =>
                held.sessions.some((s) => s.start_time === running.baseSec && isOpen(s)),
            ),
        );
    }

    // The upload runs outside the queue: saves (closing, leaving, periodic) go on while the
    // server answers, and the program keeps those that land meanwhile apart from what it sent.
    async function runSync() {
        let statusMs = SYNC_STATUS_MS;
        try {
            await queue.run(saveOpenSessionNow);
            const sent = state.timeData;
            if (!sent) return;
            if (sent.total_unsync_time < MIN_SYNC_SECONDS) {
                setStatus('ℹ️ No significant time to sync');
                statusMs = NOTHING_TO_SYNC_STATUS_MS;
                return;
            }
            const accepted = await invoke('sync_time_data', { timeData: sent });
            if (accepted) {
                const { hours, minutes } = syncedHoursMinutes(sent.total_unsync_time);
                setStatus(`✅ Synced ${hours}h ${minutes}m successfully`);
                // The held record drops the sent seconds at once, not when the reload answers,
                // so that a failed reload cannot send them again.
                markSent(sent, toSeconds(now()));
                const reloaded = await queue.run(() => invoke('load_local_time_data'));
                if (reloaded) update({ timeData: reloaded });
            } else {
                setStatus('⚠️ Sync failed, will retry later');
            }
        } catch (error) {
            logger.error('Sync error:', error);
            setStatus(`❌ Sync error: ${errorText(error)}`);
        } finally {
            update({ syncing: false });
            clearStatusLater(statusMs);
        }
    }

    // Saves the running session first: what is worth sending includes it.
    function requestSync() {
        if (!state.timeData || !device || state.syncing) return Promise.resolve();
        endIfStale(now());
        update({ syncing: true });
        setStatus('🔄 Syncing time data...');
        return runSync();
    }

    // ----- maintenance -------------------------------------------------------------------------

    async function clearCache() {
        if (!confirm(CLEAR_CACHE_QUESTION)) return;
        try {
            await invoke('clear_app_cache');
            setStatus('✅ Cache cleared successfully');
        } catch (error) {
            logger.error('Failed to clear cache:', error);
            setStatus('❌ Failed to clear cache');
        }
    }

    function clearLocalStorage() {
        if (!confirm(CLEAR_STORAGE_QUESTION)) return Promise.resolve();
        return queue.run(async () => {
            try {
                await invoke('clear_local_storage');
            } catch (error) {
                logger.error('Failed to clear local storage:', error);
                setStatus('❌ Failed to clear local storage');
                return;
            }
            setStatus('✅ Local storage cleared');
            // Saves waiting behind this must not bring the cleared record back.
            update({ timeData: null });
            trackingRequested = true;
            await loadOrCreateRecord();
        });
    }

    // The program opens the folder itself; only a failure has something to tell.
    async function showLogFile() {
        try {
            await invoke('show_log_file');
        } catch (error) {
            logger.error('Failed to show the log file:', error);
            setStatus(`❌ ${errorText(error)}`);
        }
    }

    // ----- lifecycle ---------------------------------------------------------------------------

    function start() {
        if (started) return;
        started = true;
        windowTarget.addEventListener(WINDOW_FOCUSED, onFocused);
        windowTarget.addEventListener(WINDOW_BLURRED, onBlurred);
        windowTarget.addEventListener(WINDOW_CLOSING, onClosing);
        windowTarget.addEventListener('pagehide', onPageHide);
        windowTarget.addEventListener('pageshow', onPageShow);
        armInactivityTimer(INACTIVITY_TIMEOUT);
    }

    function setDeviceInfo(info) {
        device = info || null;
        if (device && !state.timeData && !trackingRequested) startTracking();
    }

    function dispose() {
        disposed = true;
        windowTarget.removeEventListener(WINDOW_FOCUSED, onFocused);
        windowTarget.removeEventListener(WINDOW_BLURRED, onBlurred);
        windowTarget.removeEventListener(WINDOW_CLOSING, onClosing);
        windowTarget.removeEventListener('pagehide', onPageHide);
        windowTarget.removeEventListener('pageshow', onPageShow);
        if (activityTracking) {
            for (const name of ACTIVITY_EVENTS) activityTarget.removeEventListener(name, onActivity);
        }
        for (const timer of [inactivityTimer, dailySyncTimer, statusTimer]) clearTimeout(timer);
        clearInterval(saveTimer);
        clearInterval(checkpointTimer);
        clearInterval(syncCheckTimer);
        listeners.clear();
    }

    return {
        start,
        setDeviceInfo,
        requestSync,
        leave,
        clearCache,
        clearLocalStorage,
        showLogFile,
        dispose,
        getState: () => state,
        subscribe(listener) {
            listeners.add(listener);
            return () => listeners.delete(listener);
        },
        // Resolves once every store command asked for so far has finished.
        settled: () => queue.idle(),
    };
}
