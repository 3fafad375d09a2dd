// Reads multipart/form-data bodies (file uploads) into their parts.
import { createHash } from 'node:crypto';
import { bodyTooLarge, fail } from './reply.js';

const CRLF = Buffer.from('\r\n');
const HEADER_END = Buffer.from('\r\n\r\n');
const CLOSE = Buffer.from('--');
const BOUNDARY = /;\s*boundary=(?:"([^"]+)"|([^;\s]+))/i;
const PARAM = /;\s*([^=;\s]+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;]*))/g;

export function isFormData(contentType) {
  return typeof contentType === 'string' && /^\s*multipart\/form-data\s*(;|$)/i.test(contentType);
}

const malformed = () => ({ error: fail(400, 'invalid_multipart', 'request body is not valid multipart/form-data') });

function headersOf(block) {
  const headers = {};
  for (const line of block.toString('utf8').split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return headers;
}

function dispositionParams(value = '') {
  const params = {};
  for (const [, key, quoted, bare] of value.matchAll(PARAM)) {
    params[key.toLowerCase()] = quoted !== undefined ? quoted.replace(/\\(.)/g, '$1') : bare.trim();
  }
  return params;
}

function partOf(headerBlock, data) {
  const headers = headersOf(headerBlock);
  const params = dispositionParams(headers['content-disposition']);
  return { name: params.name, filename: params.filename, type: headers['content-type'], data: Buffer.from(data) };
}

// Parts between "--boundary" lines; null when the body breaks the format.
function splitParts(bytes, boundary) {
  // A leading CRLF lets the first delimiter match like every later one.
  const body = Buffer.concat([CRLF, bytes]);
  const delimiter = Buffer.from(`\r\n--${boundary}`);
  const parts = [];
  let at = body.indexOf(delimiter);
  while (at >= 0) {
    const lineEnd = at + delimiter.length;
    if (body.subarray(lineEnd, lineEnd + 2).equals(CLOSE)) return parts;
    if (!body.subarray(lineEnd, lineEnd + 2).equals(CRLF)) return null;
    const headerEnd = body.indexOf(HEADER_END, lineEnd);
    const next = headerEnd < 0 ? -1 : body.indexOf(delimiter, headerEnd + HEADER_END.length);
    if (next < 0) return null;
    parts.push(partOf(body.subarray(lineEnd + CRLF.length, headerEnd), body.subarray(headerEnd + HEADER_END.length, next)));
    at = next;
  }
  return null;
}

// raw: what readRawBody gave. Answers { value: null, form: [{name, filename, type, data}] } or { error }.
export function parseFormBody(raw, contentType) {
  if (raw.tooLarge) return { error: bodyTooLarge() };
  const match = BOUNDARY.exec(contentType);
  const parts = match ? splitParts(raw.bytes, match[1] ?? match[2]) : null;
  return parts ? { value: null, form: parts } : malformed();
}

// What the request log keeps of a form: the parts without their content.
// What the request log keeps of a form: each part's names, size and SHA-256, not its bytes.
export function formSummary(form) {
  return {
    parts: form.map(({ name, filename, type, data }) => ({
      name, filename, type, size: data.length, sha256: createHash('sha256').update(data).digest('hex'),
    })),
  };
}
