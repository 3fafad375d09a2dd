// The update check and the installer it points at. The installer lives in the
// uploads area (so the file faults of uploads.js apply to it) and is set by
// /__control/installer: its bytes (given, or streamed from a magic and filler
// so any size costs no memory), how a HEAD and a "Range: bytes=0-0" request
// learn its size, and the faults a download must survive (a body longer than
// announced among them). GET /__control/installer tells how many body bytes
// were written to downloaders.
import { text } from '../http/fields.js';
import { fail, ok, writeJson } from '../http/reply.js';
import { applyMediaRule } from './uploads.js';

export const INSTALLER_PREFIX = '/uploads/installer/';

const MAGIC = {
  elf: Buffer.from([0x7f, 0x45, 0x4c, 0x46]),
  mz: Buffer.from('MZ'),
  pk: Buffer.from('PK'),
};
const CHUNK_BYTES = 256 * 1024;
const FILLER = Buffer.alloc(CHUNK_BYTES, 0x2a);
const RANGE_ANSWERS = ['total', 'star', 'ignore'];
const TRAILER_BYTES = 80;
const VERSIONED_MAGIC = 'KVUPSIG3';

// The version a signed installer carries before its trailer (its text, then one length byte).
function signedVersion(content) {
  if (content.length < TRAILER_BYTES + 2) return null;
  const trailer = content.length - TRAILER_BYTES;
  if (content.toString('latin1', trailer, trailer + VERSIONED_MAGIC.length) !== VERSIONED_MAGIC) return null;
  const length = content[trailer - 1];
  if (length === 0 || trailer - 1 - length < 0) return null;
  return content.toString('latin1', trailer - 1 - length, trailer - 1);
}

function updateCheck({ store, query }) {
  const installer = store.installer;
  const current = query.get('version') ?? '';
  if (!installer) return ok({ available: false, current_version: current });
  return ok({
    available: true,
    current_version: current,
    version: installer.version,
    url: installer.path,
    size_bytes: installer.size,
  });
}

export const updateRoutes = [{ method: 'GET', path: '/app/update', auth: false, handle: updateCheck }];

// Bytes [at, at + n) of the installer.
function piece(installer, at, n) {
  if (installer.content) return installer.content.subarray(at, at + n);
  const out = Buffer.from(FILLER.subarray(0, n));
  if (at < installer.magic.length) installer.magic.copy(out, 0, at);
  return out;
}

// One listener pair per wait, both removed when either fires (a race of once() leaves the
// loser's listener behind on every chunk).
function drainedOrClosed(res) {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

async function streamBody(res, installer, length) {
  for (let at = 0; at < length && !res.destroyed; ) {
    const n = Math.min(CHUNK_BYTES, length - at);
    const more = res.write(piece(installer, at, n));
    at += n;
    installer.sentBytes += n;
    if (!more) await drainedOrClosed(res);
  }
}

function wholeFile(installer) {
  return { name: installer.name, type: 'application/octet-stream', data: piece(installer, 0, installer.size) };
}

function sizeHeaders(installer, length) {
  return installer.sized ? { 'Content-Length': length } : {};
}

async function serveBody(res, installer) {
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', ...sizeHeaders(installer, installer.servedSize) });
  await streamBody(res, installer, Math.max(0, installer.servedSize - installer.shortBy));
  if (installer.shortBy > 0) res.socket?.destroy();
  else res.end();
}

// rule: a file fault taken for this request (uploads.js), or null.
export function serveInstaller(store, req, res, rawPath, rule) {
  const installer = store.installer;
  if (!installer || rawPath !== installer.path) return writeJson(res, fail(404, 'not_found', 'no such upload'));
  if (rule) return applyMediaRule(rule, wholeFile(installer), req, res, rawPath);
  if (req.method === 'HEAD') {
    const headers = { ...sizeHeaders(installer, installer.size) };
    if (installer.headSize !== undefined) headers['X-Apk-Size-Bytes'] = installer.headSize;
    res.writeHead(installer.headStatus, headers);
    return res.end();
  }
  if (req.method !== 'GET') return writeJson(res, fail(405, 'method_not_allowed', `${req.method} not allowed here`));
  if (installer.missing) return writeJson(res, fail(404, 'not_found', 'no such upload'));
  if (req.headers.range === 'bytes=0-0' && installer.range !== 'ignore') {
    const total = installer.range === 'star' ? '*' : String(installer.size);
    res.writeHead(206, { 'Content-Range': `bytes 0-0/${total}`, 'Content-Length': 1 });
    return res.end(piece(installer, 0, 1));
  }
  return serveBody(res, installer);
}

function readInstaller(store, body) {
  const content = typeof body.content_base64 === 'string' ? Buffer.from(body.content_base64, 'base64') : null;
  const size = content ? content.length : Number(body.size ?? 2_000_000);
  if (!Number.isSafeInteger(size) || size < 0) return { error: 'size must be a whole number >= 0' };
  const magic = MAGIC[body.magic ?? 'elf'];
  if (!magic) return { error: 'magic is one of elf, mz, pk' };
  const range = body.range ?? 'total';
  if (!RANGE_ANSWERS.includes(range)) return { error: `range is one of ${RANGE_ANSWERS.join(', ')}` };
  const shortBy = Number(body.short_by ?? 0);
  if (!Number.isSafeInteger(shortBy) || shortBy < 0) return { error: 'short_by must be a whole number >= 0' };
  const servedSize = Number(body.served_size ?? size);
  if (!Number.isSafeInteger(servedSize) || servedSize < 0) return { error: 'served_size must be a whole number >= 0' };
  if (content && servedSize > size) return { error: 'served_size goes beyond the given content' };
  const version = text(body, 'version') ?? (content && signedVersion(content)) ?? '1.2.0';
  const name = `korvallin-update-${version}.run`;
  return {
    installer: {
      version,
      name,
      path: `${INSTALLER_PREFIX}${encodeURIComponent(name)}`,
      size,
      servedSize,
      sentBytes: 0,
      content,
      magic,
      range,
      shortBy,
      sized: body.sized !== false,
      missing: body.missing === true,
      headStatus: Number(body.head_status ?? 200),
      headSize: body.head_size === undefined ? undefined : String(body.head_size),
    },
  };
}

// {version?, size?, served_size?, magic?, content_base64?, head_status?, head_size?, range?, sized?,
// missing?, short_by?}: size is what the update check announces, served_size (default size) what a
// download gets; version defaults to the one a signed content carries, else "1.2.0".
function setInstaller({ store, body }) {
  const { installer, error } = readInstaller(store, body ?? {});
  if (error) return fail(400, 'invalid_input', error);
  store.installer = installer;
  return ok({ url: `${store.settings.publicUrl}${installer.path}`, path: installer.path, size: installer.size });
}

function installerState({ store }) {
  if (!store.installer) return fail(404, 'not_found', 'no installer');
  return ok({ sent_bytes: store.installer.sentBytes });
}

function removeInstaller({ store }) {
  store.installer = null;
  return ok({ ok: true });
}

export const updateControlRoutes = [
  { method: 'POST', path: '/installer', handle: setInstaller },
  { method: 'GET', path: '/installer', handle: installerState },
  { method: 'DELETE', path: '/installer', handle: removeInstaller },
];
