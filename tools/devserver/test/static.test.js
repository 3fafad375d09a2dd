import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { startDevServer } from '../testing/start.js';

let server;
let dir;
before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'devserver-app-'));
  const app = path.join(dir, 'dist');
  mkdirSync(path.join(app, 'assets'), { recursive: true });
  writeFileSync(path.join(app, 'index.html'), '<!doctype html><title>app</title>');
  writeFileSync(path.join(app, 'assets', 'main.js'), 'export {};');
  writeFileSync(path.join(app, 'manifest.webmanifest'), '{}');
  writeFileSync(path.join(dir, 'secret.txt'), 'outside');
  symlinkSync(path.join(dir, 'secret.txt'), path.join(app, 'link.txt'));
  server = await startDevServer({ appDir: app });
});
after(async () => {
  await server.stop();
  rmSync(dir, { recursive: true, force: true });
});

// Sends the path exactly as written; fetch would normalise "..".
function rawGet(rawPath) {
  const { port } = new URL(server.url);
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(`GET ${rawPath} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`));
    let text = '';
    socket.on('data', (d) => (text += d));
    socket.on('end', () => resolve(text));
    socket.on('error', reject);
  });
}

test('files are served with their types, and client routes fall back to index.html', async () => {
  const cases = [
    ['/app/', 'text/html; charset=utf-8', '<!doctype html><title>app</title>'],
    ['/app/assets/main.js', 'text/javascript; charset=utf-8', 'export {};'],
    ['/app/manifest.webmanifest', 'application/manifest+json; charset=utf-8', '{}'],
    ['/app/chats/42', 'text/html; charset=utf-8', '<!doctype html><title>app</title>'],
  ];
  for (const [urlPath, type, body] of cases) {
    const response = await fetch(`${server.url}${urlPath}`);
    assert.equal(response.status, 200, urlPath);
    assert.equal(response.headers.get('content-type'), type, urlPath);
    assert.equal(await response.text(), body, urlPath);
  }
  assert.equal((await fetch(`${server.url}/app/assets/missing.js`)).status, 404);
  assert.equal((await fetch(`${server.url}/`, { redirect: 'manual' })).headers.get('location'), '/app/');
});

test('nothing outside the app directory is served', async () => {
  for (const rawPath of ['/app/../secret.txt', '/app/%2e%2e/secret.txt', '/app/..%2fsecret.txt', '/app/link.txt', '/app/%00']) {
    const reply = await rawGet(rawPath);
    assert.match(reply, /^HTTP\/1\.1 404/, rawPath);
    assert.equal(reply.includes('outside'), false, rawPath);
  }
});
