// Request encoding for web mode: every path segment and query value goes through the form serializer.
import { makeApiError } from '../platform/errors';

const KEEP = /[A-Za-z0-9*\-._]/;

/** application/x-www-form-urlencoded byte serializer: letters, digits and *-._ stay, space is "+". */
export function formEncode(value: string): string {
  let out = '';
  for (const byte of new TextEncoder().encode(value)) {
    const ch = String.fromCharCode(byte);
    if (byte < 0x80 && KEEP.test(ch)) out += ch;
    else if (byte === 0x20) out += '+';
    else out += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return out;
}

/**
 * Joins encoded segments into a path: no value can add a segment, a query or a fragment. A value of "." or ".."
 * is refused: the URL parser folds such a segment (even percent-encoded), which would reach another path.
 */
export function pathOf(...segments: ReadonlyArray<unknown>): string {
  return segments
    .map((s) => {
      const value = String(s);
      if (value === '.' || value === '..') throw makeApiError('other', 0, `invalid path value "${value}"`, 'invalid_input');
      return `/${formEncode(value)}`;
    })
    .join('');
}

/** "?" and the encoded pairs whose values are not null, absent or empty; or "". */
export function toQueryString(params: Readonly<Record<string, unknown>>): string {
  const pairs = Object.entries(params)
    .filter(([, v]) => v !== null && v !== undefined && v !== '')
    .map(([k, v]) => `${formEncode(k)}=${formEncode(String(v))}`);
  return pairs.length ? `?${pairs.join('&')}` : '';
}

export function snakeCase(key: string): string {
  return key.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
}

/** New record with snake_case keys; the later member wins when two keys meet. */
export function toSnakeCaseKeys(record?: Readonly<Record<string, unknown>> | null): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(record ?? {})) out[snakeCase(k)] = v;
  return out;
}

/** Standard Base64 of bytes, built in slices so large files do not overflow the argument list. */
export function bytesToBase64(bytes: Uint8Array): string {
  const SLICE = 0x8000;
  let binary = '';
  for (let at = 0; at < bytes.length; at += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(at, at + SLICE));
  }
  return btoa(binary);
}
