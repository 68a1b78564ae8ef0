import { describe, expect, it } from 'vitest';
import { withoutUploaded } from './timeRecord.js';

const record = (sessions) => ({ device_id: 'dev-1', sessions, last_sync: 100, total_unsync_time: -1 });
const open = (start, duration) => ({ start_time: start, end_time: null, duration });
const ended = (start, duration) => ({ start_time: start, end_time: start + duration, duration });

describe('taking uploaded seconds out of a record', () => {
    it.each([
        {
            name: 'entries sent as they are held go',
            held: [ended(10, 20), open(50, 30)],
            sent: [ended(10, 20), open(50, 30)],
            left: [],
        },
        {
            name: 'a held entry shorter than the sent one goes',
            held: [open(50, 20)],
            sent: [open(50, 30)],
            left: [],
        },
        {
            name: 'a session that ran on keeps what followed the sent part, open or ended',
            held: [open(50, 45), { start_time: 200, end_time: 290, duration: 90 }],
            sent: [open(50, 30), open(200, 60)],
            left: [open(80, 15), { start_time: 260, end_time: 290, duration: 30 }],
        },
        {
            name: 'entries not sent stay, and a sent entry no longer held changes nothing',
            held: [ended(10, 20), ended(400, 8)],
            sent: [ended(10, 20), ended(300, 40)],
            left: [ended(400, 8)],
        },
        {
            name: 'each sent entry takes only the first held entry of its start',
            held: [ended(10, 5), ended(10, 7)],
            sent: [ended(10, 5)],
            left: [ended(10, 7)],
        },
        {
            name: 'two sent entries of one start take two held entries in turn',
            held: [ended(10, 5), ended(10, 7)],
            sent: [ended(10, 5), ended(10, 7)],
            left: [],
        },
    ])('$name', ({ held, sent, left }) => {
        const result = withoutUploaded(record(held), record(sent), 999);
        expect(result).toEqual({
            device_id: 'dev-1',
            sessions: left,
            last_sync: 999,
            total_unsync_time: left.reduce((sum, s) => sum + s.duration, 0),
        });
    });
});
