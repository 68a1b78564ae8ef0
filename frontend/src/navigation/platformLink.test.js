import { describe, expect, it } from 'vitest';
import { utf8ToBase64 } from './base64.js';
import { buildPlatformUrl } from './platformLink.js';

const BASE = 'https://learn.example';
const NOW = 1700000000123;

describe('platform page address', () => {
    it.each([
        {
            name: 'a path without a query gets "?"',
            path: '/secured-courses',
            device: { device_id: 'abc-123', device_type: 'desktop' },
            expected:
                '/secured-courses?app=true&token=1700000000123&device_id=abc-123&device_type=desktop' +
                '&app_signature=YWJjLTEyM1NVRkZJWDAwMDE%3D',
        },
        {
            name: 'a path with a query gets "&"',
            path: '/exam?cat=2',
            device: { device_id: 'abc-123', device_type: 'desktop' },
            expected:
                '/exam?cat=2&app=true&token=1700000000123&device_id=abc-123&device_type=desktop' +
                '&app_signature=YWJjLTEyM1NVRkZJWDAwMDE%3D',
        },
        {
            name: 'no device record: no device keys',
            path: '/user',
            device: null,
            expected: '/user?app=true&token=1700000000123',
        },
        {
            name: 'values are form-encoded',
            path: '/live',
            device: { device_id: 'a b&c=d/é', device_type: 'lap top' },
            expected:
                '/live?app=true&token=1700000000123&device_id=a+b%26c%3Dd%2F%C3%A9&device_type=lap+top' +
                `&app_signature=${encodeURIComponent(utf8ToBase64('a b&c=d/éSUFFIX0001'))}`,
        },
    ])('$name', ({ path, device, expected }) => {
        const url = buildPlatformUrl({ baseUrl: BASE, path, nowMs: NOW, device, signatureSuffix: 'SUFFIX0001' });
        expect(url).toBe(BASE + expected);
        if (device) {
            const signature = new URL(url).searchParams.get('app_signature');
            expect(Buffer.from(signature, 'base64').toString('utf8')).toBe(`${device.device_id}SUFFIX0001`);
        }
    });
});

describe('Base64 of UTF-8', () => {
    it.each([
        ['', ''],
        ['f', 'Zg=='],
        ['fo', 'Zm8='],
        ['foo', 'Zm9v'],
        ['é', 'w6k='],
        ['設備-1', '6Kit5YKZLTE='],
        ['😀', '8J+YgA=='],
    ])('"%s" encodes as "%s"', (text, encoded) => {
        expect(utf8ToBase64(text)).toBe(encoded);
    });
});
