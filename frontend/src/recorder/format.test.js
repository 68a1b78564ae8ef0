import { describe, expect, it } from 'vitest';
import { formatDuration } from './duration.js';
import { statusColor } from './statusColor.js';

describe('duration text', () => {
    it.each([
        [0, '0s'],
        [3, '3s'],
        [59, '59s'],
        [60, '1m 0s'],
        [123, '2m 3s'],
        [3600, '1h 0m 0s'],
        [3723, '1h 2m 3s'],
        [90061, '25h 1m 1s'],
    ])('%i s reads "%s"', (seconds, text) => {
        expect(formatDuration(seconds)).toBe(text);
    });
});

describe('status colour', () => {
    it.each([
        ['✅ Local storage cleared', '#2ecc71'],
        ['❌ Sync error: x', '#e74c3c'],
        ['⚠️ Sync failed, will retry later', '#f39c12'],
        ['ℹ️ No significant time to sync', '#ffffff'],
        ['🔄 Syncing time data...', '#ffffff'],
    ])('"%s" is %s', (status, colour) => {
        expect(statusColor(status)).toBe(colour);
    });
});
