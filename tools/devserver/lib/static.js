// The built front end under /app/ (web mode). Unknown paths without a file
// extension fall back to index.html so client-side routes reload; nothing
// outside the app directory is ever served, symbolic links included.
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import path from 'node:path';

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.wasm': 'application/wasm',
  '.mp3': 'audio/mpeg',
  '.ogg': 'audio/ogg',
  '.wav': 'audio/wav',
  '.mp4': 'video/mp4',
  '.webm': 'video/webm',
};

function inside(root, candidate) {
  return candidate === root || candidate.startsWith(root + path.sep);
}

function resolveIn(root, relative) {
  return path.resolve(root, `.${path.sep}${relative}`);
}

async function fileIn(root, relative) {
  const candidate = resolveIn(root, relative);
  try {
    const real = await realpath(candidate);
    if (!inside(root, real)) return null;
    const info = await stat(real);
    if (info.isDirectory()) return fileIn(root, path.join(relative, 'index.html'));
    return info.isFile() ? { file: real, size: info.size } : null;
  } catch {
    return null;
  }
}

function sendText(res, status, text) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

export function createStaticHandler(appDir) {
  const rootPromise = appDir ? realpath(appDir).catch(() => null) : Promise.resolve(null);

  return async function serveApp(req, res, rawPath) {
    if (req.method !== 'GET' && req.method !== 'HEAD') return sendText(res, 405, 'method not allowed');
    const root = await rootPromise;
    if (!root) return sendText(res, 404, 'front end not built: start the server with --app-dir');
    let relative;
    try {
      relative = decodeURIComponent(rawPath.slice('/app/'.length));
    } catch {
      return sendText(res, 400, 'bad path');
    }
    if (relative.includes('\0') || !inside(root, resolveIn(root, relative))) return sendText(res, 404, 'not found');
    const found = (await fileIn(root, relative)) ?? (path.extname(relative) === '' ? await fileIn(root, 'index.html') : null);
    if (!found) return sendText(res, 404, 'not found');
    res.writeHead(200, {
      'Content-Type': MIME[path.extname(found.file).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': found.size,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
    if (req.method === 'HEAD') return res.end();
    createReadStream(found.file).pipe(res);
  };
}
