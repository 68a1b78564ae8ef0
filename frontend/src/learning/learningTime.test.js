import { afterEach, describe, expect, it } from 'vitest';
import { chartCeiling, learningDuration, learningSummary, localDate } from './learningTime.js';

// Thursday 10 December 2026, 15:00 local time.
const NOW = new Date(2026, 11, 10, 15, 0, 0).getTime();
const at = (day, hour = 12) => new Date(2026, 11, day, hour, 0, 0).getTime();
const held = (...sessions) => ({ device_id: 'd', sessions, last_sync: 0, total_unsync_time: 0 });
const ended = (ms, duration) => ({ start_time: ms / 1000, end_time: ms / 1000 + duration, duration });

const savedZone = process.env.TZ;
afterEach(() => {
    if (savedZone === undefined) delete process.env.TZ;
    else process.env.TZ = savedZone;
});

describe('what the section shows', () => {
    it('nothing yet: seven empty days ending today', () => {
        const summary = learningSummary({ days: [], pending_seconds: 0 }, null, NOW);
        expect(summary.days.map((d) => d.date)).toEqual([
            '2026-12-04', '2026-12-05', '2026-12-06', '2026-12-07', '2026-12-08', '2026-12-09', '2026-12-10',
        ]);
        expect(summary).toMatchObject({ today: 0, week: 0, largest: 0, empty: true });
        // Before the program answered, the same.
        expect(learningSummary(null, null, NOW)).toMatchObject({ today: 0, week: 0, empty: true });
    });

    it('accepted days and waiting sessions land on their days; this week starts on Monday', () => {
        const history = {
            days: [
                { date: '2026-11-30', seconds: 999 }, // more than seven days ago
                { date: '2026-12-06', seconds: 600 }, // last Sunday: in the chart, not in this week
                { date: '2026-12-07', seconds: 1200 }, // Monday
                { date: '2026-12-10', seconds: 300 },
            ],
            pending_seconds: 150,
        };
        const summary = learningSummary(history, held(ended(at(9), 100), ended(at(10, 9), 50)), NOW);
        expect(summary.days.map((d) => [d.date.slice(8), d.accepted, d.waiting])).toEqual([
            ['04', 0, 0], ['05', 0, 0], ['06', 600, 0], ['07', 1200, 0], ['08', 0, 0], ['09', 0, 100], ['10', 300, 50],
        ]);
        expect(summary).toMatchObject({ today: 350, week: 1650, largest: 1200, empty: false });
    });

    it('what the program counts beyond the held record waits today', () => {
        // An upload that never got its answer after the learner cleared the store: only the
        // program still counts it.
        const summary = learningSummary({ days: [], pending_seconds: 500 }, held(ended(at(9), 100)), NOW);
        expect(summary.days.at(-2).waiting).toBe(100);
        expect(summary.days.at(-1).waiting).toBe(400);
        expect(summary.today).toBe(400);
    });

    it('local days across a change of summer time', () => {
        // 29 March 2026 is 23 hours long in Berlin, where summer time starts that night; counting
        // back by 24 hours would skip a day.
        process.env.TZ = 'Europe/Berlin';
        expect(new Date(2026, 2, 31, 0, 30).getTime() - new Date(2026, 2, 29, 0, 30).getTime()).toBe(47 * 3600 * 1000);
        const summary = learningSummary({ days: [], pending_seconds: 0 }, null, new Date(2026, 2, 31, 0, 30).getTime());
        expect(summary.days.map((d) => d.date.slice(5))).toEqual([
            '03-25', '03-26', '03-27', '03-28', '03-29', '03-30', '03-31',
        ]);
        expect(localDate(new Date(2026, 0, 5, 23, 59, 59).getTime())).toBe('2026-01-05');
    });

    it.each([
        [0, '0s'], [59, '59s'], [60, '1m'], [3599, '59m'], [3600, '1h 00m'], [5 * 3600 + 7 * 60 + 5, '5h 07m'],
    ])('%i s reads "%s"', (seconds, text) => {
        expect(learningDuration(seconds)).toBe(text);
    });

    it.each([
        [0, 3600], [1, 900], [900, 900], [901, 1800], [4 * 3600, 4 * 3600], [4 * 3600 + 1, 5 * 3600],
    ])('a largest day of %i s scales the chart to %i s', (largest, ceiling) => {
        expect(chartCeiling(largest)).toBe(ceiling);
    });
});
