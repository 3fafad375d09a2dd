// Files sent as the multipart part "file", kept in memory and served back
// under /uploads/<id>/<name> without a token, as the service's media links
// are. Only the random id picks the file, so no path reaches the disk.
import { randomBytes } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import { applyFailure } from '../http/faults.js';
import { fail, ok, writeJson } from '../http/reply.js';

export const MAX_UPLOAD_BYTES = 50 * 1024 * 1024;
// Room for the multipart framing around the largest file.
export const MAX_UPLOAD_BODY_BYTES = MAX_UPLOAD_BYTES + 64 * 1024;
export const HOP_PREFIX = '/uploads-hop/';

const DEFAULT_NAME = 'file.bin';
const UNKNOWN_TYPE = 'application/octet-stream';
const MEDIA_TYPE = /^[\w.+-]+\/[\w.+-]+$/;
const UPLOAD_PATH = /^\/uploads\/([0-9a-f]{24})\/[^/]+$/;
// Shown in place; anything else (HTML, SVG, scripts) is only ever downloaded.
const INLINE_TYPE = /^(image\/(png|jpeg|gif|webp)|audio\/[\w.+-]+|video\/[\w.+-]+|text\/plain|application\/pdf)$/;

// The last segment of what the client called the file, without control characters.
function fileName(sent) {
  const base = (sent ?? '').split(/[\\/]/).pop().replace(/\p{Cc}/gu, '').trim();
  return base === '' || base === '.' || base === '..' ? DEFAULT_NAME : base;
}

// For parts sent without a type (libcurl names only a few), by the file name's ending.
const TYPE_BY_ENDING = {
  jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', webp: 'image/webp', gif: 'image/gif',
  mp4: 'video/mp4', m4v: 'video/mp4', webm: 'video/webm', mov: 'video/quicktime',
  mp3: 'audio/mpeg', m4a: 'audio/mp4', aac: 'audio/aac', ogg: 'audio/ogg', opus: 'audio/ogg',
  pdf: 'application/pdf', txt: 'text/plain',
};
function mediaType(sent, name) {
  const type = (sent ?? '').split(';')[0].trim().toLowerCase();
  if (MEDIA_TYPE.test(type) && type !== UNKNOWN_TYPE) return type;
  const ending = name.includes('.') ? name.split('.').pop().toLowerCase() : '';
  return Object.hasOwn(TYPE_BY_ENDING, ending) ? TYPE_BY_ENDING[ending] : UNKNOWN_TYPE;
}

function upload({ store, form }) {
  const part = form?.find((p) => p.name === 'file');
  if (!part) return fail(400, 'invalid_input', 'multipart part "file" is required');
  if (part.data.length > MAX_UPLOAD_BYTES) return fail(413, 'payload_too_large', 'file is larger than 50 MiB');
  const id = randomBytes(12).toString('hex');
  const name = fileName(part.filename);
  store.uploads.set(id, { name, type: mediaType(part.type, name), data: part.data });
  return ok({ url: `${store.settings.publicUrl}/uploads/${id}/${encodeURIComponent(name)}`, name, size: part.data.length });
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" of one range; null when absent,
// 'unsatisfiable' when it names nothing in the file.
function byteRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(header ?? '');
  if (!match || (match[1] === '' && match[2] === '')) return null;
  let start;
  let end;
  if (match[1] === '') {
    start = Math.max(0, size - Number(match[2]));
    end = size - 1;
  } else {
    start = Number(match[1]);
    end = match[2] === '' ? size - 1 : Math.min(Number(match[2]), size - 1);
  }
  return start > end || start >= size ? 'unsatisfiable' : { start, end };
}

function fileHeaders(file, length) {
  const disposition = INLINE_TYPE.test(file.type) ? 'inline' : 'attachment';
  return {
    'Content-Type': file.type,
    'Content-Length': length,
    'Accept-Ranges': 'bytes',
    'Content-Disposition': `${disposition}; filename*=UTF-8''${encodeURIComponent(file.name)}`,
    'X-Content-Type-Options': 'nosniff',
    'Content-Security-Policy': "default-src 'none'; sandbox",
  };
}

async function writeSlowly(res, data, spec) {
  const step = Math.max(1, Number(spec.chunk_bytes ?? 1024));
  for (let at = 0; at < data.length && !res.destroyed; at += step) {
    res.write(data.subarray(at, at + step));
    await sleep(Number(spec.interval_ms ?? 100));
  }
  res.end();
}

function redirect(res, location) {
  res.writeHead(302, { Location: location, 'Content-Length': 0 });
  res.end();
}

// A scripted answer for a GET of an upload file: "redirect" (`hops` in a row
// through /uploads-hop/, or once to `location`), "raw" (`raw` bytes written to
// the socket as the whole answer), "slow" and "truncate" (the real file, paced or
// cut half-way), anything else as the API's faults (status, body, content_type, drop).
export function applyMediaRule(spec, file, req, res, rawPath) {
  if (spec.mode === 'redirect') {
    const hops = Math.max(1, Number(spec.hops ?? 1));
    return redirect(res, spec.location ?? `${HOP_PREFIX}${hops - 1}${rawPath}`);
  }
  if (spec.mode === 'raw') {
    res.socket?.end(Buffer.from(String(spec.raw ?? ''), 'latin1'));
    return undefined;
  }
  if (file && spec.mode === 'slow') {
    res.writeHead(200, fileHeaders(file, file.data.length));
    return writeSlowly(res, file.data, spec);
  }
  if (file && spec.mode === 'truncate') {
    res.writeHead(200, fileHeaders(file, file.data.length));
    res.write(file.data.subarray(0, Math.floor(file.data.length / 2)), () => res.socket?.destroy());
    return undefined;
  }
  return applyFailure(spec, res);
}

// rule: a fault rule taken for this request, or null.
export function serveUpload(store, req, res, rawPath, rule = null) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return writeJson(res, fail(405, 'method_not_allowed', `${req.method} not allowed here`));
  const file = store.uploads.get(UPLOAD_PATH.exec(rawPath)?.[1]);
  if (rule) return applyMediaRule(rule, file, req, res, rawPath);
  if (!file) return writeJson(res, fail(404, 'not_found', 'no such upload'));
  const range = byteRange(req.headers.range, file.data.length);
  if (range === 'unsatisfiable') {
    res.writeHead(416, { 'Content-Range': `bytes */${file.data.length}`, 'Content-Length': 0 });
    return res.end();
  }
  if (range) {
    res.writeHead(206, { ...fileHeaders(file, range.end - range.start + 1), 'Content-Range': `bytes ${range.start}-${range.end}/${file.data.length}` });
    return res.end(req.method === 'HEAD' ? undefined : file.data.subarray(range.start, range.end + 1));
  }
  res.writeHead(200, fileHeaders(file, file.data.length));
  return res.end(req.method === 'HEAD' ? undefined : file.data);
}

// /uploads-hop/<n>/uploads/...: one more redirect while n > 0, then the file (served by serveFile).
export function serveHop(store, req, res, rawPath, serveFile = serveUpload) {
  const match = /^\/uploads-hop\/(\d+)(\/uploads\/.*)$/.exec(rawPath);
  if (!match) return writeJson(res, fail(404, 'not_found', 'no such path'));
  const left = Number(match[1]);
  if (left > 0) return redirect(res, `${HOP_PREFIX}${left - 1}${match[2]}`);
  return serveFile(store, req, res, match[2]);
}

export const uploadRoutes = [{ method: 'POST', path: '/uploads', auth: true, handle: upload }];
