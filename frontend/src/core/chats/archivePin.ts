// The archive PIN check value: written salted and slow, and read in that form or the older unsalted SHA-256 one.

const SCHEME = 'pbkdf2-sha256';
const ITERATIONS = 210_000;
const SALT_BYTES = 16;
const KEY_BITS = 256;
const LEGACY_SHA256 = /^[0-9a-f]{64}$/;

const toBase64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));

function fromBase64(text: string): Uint8Array<ArrayBuffer> | null {
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

async function derive(pin: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(pin), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, KEY_BITS);
  return new Uint8Array(bits);
}

async function sha256Hex(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** Compares without stopping at the first difference. */
function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i += 1) diff |= a[i] ^ b[i];
  return diff === 0;
}

/** "pbkdf2-sha256$iterations$salt$key", salt and key in Base64, with a fresh salt every time. */
export async function hashArchivePin(pin: string): Promise<string> {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const key = await derive(pin, salt, ITERATIONS);
  return `${SCHEME}$${ITERATIONS}$${toBase64(salt)}$${toBase64(key)}`;
}

/** Whether the PIN matches the stored value in either form; an unreadable value matches nothing. */
export async function verifyArchivePin(pin: string, stored: string): Promise<boolean> {
  if (LEGACY_SHA256.test(stored)) return (await sha256Hex(pin)) === stored;
  const [scheme, rounds, saltText, keyText, ...rest] = stored.split('$');
  const iterations = Number(rounds);
  if (scheme !== SCHEME || rest.length > 0 || !Number.isInteger(iterations) || iterations < 1) return false;
  const salt = fromBase64(saltText ?? '');
  const key = fromBase64(keyText ?? '');
  if (!salt || !key || salt.length === 0 || key.length === 0) return false;
  return sameBytes(await derive(pin, salt, iterations), key);
}
