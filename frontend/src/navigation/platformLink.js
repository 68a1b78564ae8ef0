import { utf8ToBase64 } from './base64.js';

// Address of a platform page: base URL, path, then the query the platform uses to recognise the
// desktop client. `device` may be null (no device record yet): the device keys are then left out.
export function buildPlatformUrl({ baseUrl, path, nowMs, device, signatureSuffix }) {
    const separator = path.includes('?') ? '&' : '?';
    const query = new URLSearchParams();
    query.append('app', 'true');
    query.append('token', String(nowMs));
    if (device) {
        query.append('device_id', device.device_id);
        query.append('device_type', device.device_type);
        query.append('app_signature', utf8ToBase64(device.device_id + signatureSuffix));
    }
    return `${baseUrl}${path}${separator}${query.toString()}`;
}
