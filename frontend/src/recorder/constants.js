// Times in milliseconds unless the name says seconds.
// Build-time settings and the numbers the program's recorder keeps too (config/settings.cmake), in
// seconds; Vite replaces the names.
export const SYNC_INTERVAL = __SORVIK_SYNC_INTERVAL_S__ * 1000;
export const SAVE_INTERVAL = __SORVIK_SAVE_INTERVAL_S__ * 1000;
// Between those saves the running session is written this often as well: the page lives in a web
// process that can end at any moment (a crash, the out-of-memory killer), taking with it whatever
// it had not written. That loss is at most this long. Each write is one small local file; the
// platform sees none of them. Builds that save at least this often need no more.
export const CHECKPOINT_INTERVAL = Math.min(30 * 1000, SAVE_INTERVAL);
export const INACTIVITY_TIMEOUT = __SORVIK_INACTIVITY_TIMEOUT_S__ * 1000;
export const SYNC_CHECK_INTERVAL = __SORVIK_SYNC_CHECK_INTERVAL_S__ * 1000;
export const MIN_SYNC_TIME = __SORVIK_MIN_SYNC_TIME_S__; // seconds of unsynced time that make the check sync
export const MIN_SYNC_SECONDS = __SORVIK_SMALLEST_SYNC_S__; // below this a sync has nothing worth sending
export const MIN_SESSION_SECONDS = __SORVIK_SHORTEST_SESSION_S__;
export const MAX_SESSIONS = __SORVIK_MAX_SESSIONS__;
export const DAILY_SYNC_DELAY = 5000;
export const NOTHING_TO_SYNC_STATUS_MS = 3000;
export const SYNC_STATUS_MS = 5000;
// How long opening a platform page waits for the dashboard session's save: long enough for the
// program to answer, short enough that a stuck store cannot keep the learner from the page.
export const LEAVE_SAVE_WAIT_MS = 1500;

export const ACTIVITY_EVENTS = ['click', 'keypress', 'scroll', 'touchstart', 'mousemove'];
export const WINDOW_FOCUSED = 'tauriWindowFocused';
export const WINDOW_BLURRED = 'tauriWindowBlurred';
export const WINDOW_CLOSING = 'tauriWindowClosing';
