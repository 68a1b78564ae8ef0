// Standard Base64 (with padding) of the UTF-8 bytes of a text. `btoa` alone takes only Latin-1
// and throws on anything beyond it, so the bytes are widened one by one first.
export function utf8ToBase64(text) {
    const bytes = new TextEncoder().encode(text);
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary);
}
