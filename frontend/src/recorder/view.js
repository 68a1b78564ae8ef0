import { formatDuration } from './duration.js';

// Text of "Current Session" in the device panel.
export function currentSessionText(state, nowMs) {
    if (!state.active) return 'Inactive';
    return formatDuration(Math.floor((nowMs - state.sessionStart) / 1000));
}
