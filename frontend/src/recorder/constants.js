// Times in milliseconds unless the name says seconds.
export const SYNC_INTERVAL = 24 * 60 * 60 * 1000;
export const SAVE_INTERVAL = 5 * 60 * 1000;
export const INACTIVITY_TIMEOUT = 5 * 60 * 1000;
export const SYNC_CHECK_INTERVAL = 60 * 60 * 1000;
export const MIN_SYNC_TIME = 60; // seconds of unsynced time that make the hourly check sync
export const MIN_SYNC_SECONDS = 10; // below this a sync has nothing worth sending
export const MIN_SESSION_SECONDS = 5;
export const MAX_SESSIONS = 100;
export const DAILY_SYNC_DELAY = 5000;
export const NOTHING_TO_SYNC_STATUS_MS = 3000;
export const SYNC_STATUS_MS = 5000;

export const ACTIVITY_EVENTS = ['click', 'keypress', 'scroll', 'touchstart', 'mousemove'];
export const WINDOW_FOCUSED = 'tauriWindowFocused';
export const WINDOW_BLURRED = 'tauriWindowBlurred';
export const WINDOW_CLOSING = 'tauriWindowClosing';
