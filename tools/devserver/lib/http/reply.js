// Replies are plain values returned by handlers; only this module writes them.
const MAX_BODY_BYTES = 4 * 1024 * 1024;

export function ok(body, status = 200) {
  return { status, body };
}

export function fail(status, code, message) {
  return { status, body: { error: { code, message } } };
}

export function writeJson(res, reply) {
  const text = reply.body === undefined ? '' : JSON.stringify(reply.body);
  res.writeHead(reply.status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
  });
  res.end(text);
}

export function readRawBody(req, limit = MAX_BODY_BYTES) {
  return new Promise((resolve) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size <= limit) chunks.push(chunk);
    });
    req.on('end', () => {
      const bytes = Buffer.concat(chunks);
      resolve({ bytes, text: bytes.toString('utf8'), tooLarge: size > limit });
    });
    req.on('error', () => resolve({ bytes: Buffer.alloc(0), text: '', tooLarge: false, aborted: true }));
  });
}

export const bodyTooLarge = () => fail(413, 'payload_too_large', 'request body too large');

// An empty body reads as null; anything else must be one JSON value.
export function parseJsonBody(raw) {
  if (raw.tooLarge) return { error: bodyTooLarge() };
  if (raw.text.trim() === '') return { value: null };
  try {
    return { value: JSON.parse(raw.text) };
  } catch {
    return { error: fail(400, 'invalid_json', 'request body is not valid JSON') };
  }
}
