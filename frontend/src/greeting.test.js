import { describe, expect, it } from 'vitest';
import { greetingFor } from './greeting.js';

describe('greeting', () => {
    it.each([
        [0, 'Good Morning'],
        [11, 'Good Morning'],
        [12, 'Good Afternoon'],
        [16, 'Good Afternoon'],
        [17, 'Good Evening'],
        [23, 'Good Evening'],
    ])('at %i h reads "%s"', (hour, greeting) => {
        expect(greetingFor(hour)).toBe(greeting);
    });
});
