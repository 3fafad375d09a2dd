// The archive PIN check value: written salted and slow, and read in that form or the older unsalted SHA-256 one.

const SCHEME = 'pbkdf2-sha256';
const ITERATIONS = 210_000;
/** The round counts a stored value may ask for: the value comes from synced settings, and a huge
 * count would keep each check running for minutes. */
const MIN_ITERATIONS = 10_000;
const MAX_ITERATIONS = 1_000_000;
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

function parsedValue(stored: string): { iterations: number; salt: Uint8Array<ArrayBuffer>; key: Uint8Array } | null {
  const [scheme, rounds, saltText, keyText, ...rest] = stored.split('$');
  const iterations = Number(rounds);
  if (scheme !== SCHEME || rest.length > 0 || !Number.isInteger(iterations)) return null;
  if (iterations < MIN_ITERATIONS || iterations > MAX_ITERATIONS) return null;
  const salt = fromBase64(saltText ?? '');
  const key = fromBase64(keyText ?? '');
  if (!salt || !key || salt.length === 0 || key.length === 0) return null;
  return { iterations, salt, key };
}

async function matches(pin: string, stored: string): Promise<boolean> {
  if (LEGACY_SHA256.test(stored)) return (await sha256Hex(pin)) === stored;
  const value = parsedValue(stored);
  return value !== null && sameBytes(await derive(pin, value.salt, value.iterations), value.key);
}

/** Wrong PINs in a row during this page's life. */
let failuresInRow = 0;

/** How long the answer to the n-th wrong PIN in a row waits: nothing for the first two, then
 * one second doubling up to half a minute, so guessing through the pad gets slow. */
export function wrongPinDelayMs(failures: number): number {
  return failures < 3 ? 0 : Math.min(1000 * 2 ** (failures - 3), 30_000);
}

/** Whether the PIN matches the stored value in either form; an unreadable value matches nothing. */
export async function verifyArchivePin(pin: string, stored: string): Promise<boolean> {
  if (await matches(pin, stored)) {
    failuresInRow = 0;
    return true;
  }
  failuresInRow += 1;
  const delay = wrongPinDelayMs(failuresInRow);
  if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
  return false;
}

/** For a value that `pin` has just matched: the value in the current form when the stored one is
 * older (unsalted, or another round count), else null. */
export async function upgradedArchivePin(pin: string, stored: string): Promise<string | null> {
  return parsedValue(stored)?.iterations === ITERATIONS ? null : hashArchivePin(pin);
}
