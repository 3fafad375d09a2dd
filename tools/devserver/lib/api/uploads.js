// Files sent as the multipart part "file", kept in memory and served back
// under /uploads/<id>/<name> without a token, as the service's media links
// are. Only the random id picks the file, so no path reaches the disk.
import { randomBytes } from 'node:crypto';
import { fail, ok, writeJson } from '../http/reply.js';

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
  const id = randomBytes(12).toString('hex');
  const name = fileName(part.filename);
  store.uploads.set(id, { name, type: mediaType(part.type, name), data: part.data });
  return ok({ url: `${store.settings.publicUrl}/uploads/${id}/${encodeURIComponent(name)}`, name, size: part.data.length });
}

export function serveUpload(store, req, res, rawPath) {
  if (req.method !== 'GET') return writeJson(res, fail(405, 'method_not_allowed', `${req.method} not allowed here`));
  const file = store.uploads.get(UPLOAD_PATH.exec(rawPath)?.[1]);
  if (!file) return writeJson(res, fail(404, 'not_found', 'no such upload'));
  const disposition = INLINE_TYPE.test(file.type) ? 'inline' : 'attachment';
  res.writeHead(200, {
    'Content-Type': file.type,
    'Content-Length': file.data.length,
    'Content-Disposition': `${disposition}; filename*=UTF-8''${encodeURIComponent(file.name)}`,
    'X-Content-Type-Options': 'nosniff',
    'Content-Security-Policy': "default-src 'none'; sandbox",
  });
  res.end(file.data);
}

export const uploadRoutes = [{ method: 'POST', path: '/uploads', auth: true, handle: upload }];
