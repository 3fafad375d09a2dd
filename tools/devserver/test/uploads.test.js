import assert from 'node:assert/strict';
import { test } from 'node:test';
import { demoSession } from '../testing/demo_session.js';

const demo = demoSession();

function post(body, headers = {}) {
  return fetch(`${demo.url}/api/v1/uploads`, { method: 'POST', headers: { Authorization: `Bearer ${demo.token}`, ...headers }, body });
}

function formWith(name, bytes, fileName, type) {
  const form = new FormData();
  form.append(name, new Blob([bytes], { type }), fileName);
  return form;
}

const FORM_B = { 'Content-Type': 'multipart/form-data; boundary=b' };
const multipart = (headers, content) => `--b\r\n${headers}\r\n\r\n${content}\r\n--b--\r\n`;

async function upload(bytes, fileName, type = 'application/octet-stream') {
  const response = await post(formWith('file', bytes, fileName, type));
  assert.equal(response.status, 200);
  return response.json();
}

test('an uploaded file is fetched back byte for byte under its url, without a token', async () => {
  // Bytes that look like a part boundary must stay content.
  const bytes = Buffer.concat([Buffer.from('\r\n--not-the-boundary\r\n\r\n'), Buffer.from([0, 255, 13, 10, 45, 45])]);
  const reply = await upload(bytes, 'фото 1.png', 'image/png');
  assert.equal(reply.name, 'фото 1.png');
  assert.equal(reply.size, bytes.length);
  const url = new URL(reply.url);
  assert.equal(url.origin, demo.url);
  assert.match(url.pathname, /^\/uploads\/[^/]+\/%D1%84%D0%BE%D1%82%D0%BE%201\.png$/);

  const fetched = await fetch(reply.url);
  assert.equal(fetched.status, 200);
  assert.equal(fetched.headers.get('content-type'), 'image/png');
  assert.equal(fetched.headers.get('x-content-type-options'), 'nosniff');
  assert.match(fetched.headers.get('content-disposition'), /^inline;/);
  assert.deepEqual(Buffer.from(await fetched.arrayBuffer()), bytes);

  const empty = await upload(new Uint8Array(0), 'empty.bin');
  assert.equal(empty.size, 0);
  assert.equal((await (await fetch(empty.url)).arrayBuffer()).byteLength, 0);
});

test('names lose their folders, and active content is only ever downloaded', async () => {
  const reply = await upload('<script>alert(1)</script>', '../../etc/page.html', 'text/html');
  assert.equal(reply.name, 'page.html');
  assert.match(new URL(reply.url).pathname, /^\/uploads\/[^/]+\/page\.html$/);
  const fetched = await fetch(reply.url);
  assert.equal(fetched.headers.get('content-type'), 'text/html');
  assert.match(fetched.headers.get('content-disposition'), /^attachment;/);
  assert.match(fetched.headers.get('content-security-policy'), /sandbox/);

  assert.equal((await upload('x', '..')).name, 'file.bin');
  // Parts without a type take it from the name; quoted names may be escaped.
  const untyped = [
    { filename: 'say \\"hi\\".txt', name: 'say "hi".txt', type: 'text/plain' },
    { filename: 'Clip.OGG', name: 'Clip.OGG', type: 'audio/ogg' },
    { filename: 'data.xyz', name: 'data.xyz', type: 'application/octet-stream' },
  ];
  for (const c of untyped) {
    const answer = await (await post(multipart(`Content-Disposition: form-data; name="file"; filename="${c.filename}"`, 'x'), FORM_B)).json();
    assert.equal(answer.name, c.name);
    assert.equal((await fetch(answer.url)).headers.get('content-type'), c.type, c.name);
  }
});

test('uploads are refused without a session, without the part, malformed or too large', async () => {
  const cases = [
    { name: 'no token', send: () => fetch(`${demo.url}/api/v1/uploads`, { method: 'POST', body: formWith('file', 'x', 'a.txt') }), status: 401, code: 'unauthorized' },
    { name: 'JSON body', send: () => post(JSON.stringify({ file: 'x' }), { 'Content-Type': 'application/json' }), status: 400, code: 'invalid_input' },
    { name: 'other part', send: () => post(formWith('photo', 'x', 'a.txt')), status: 400, code: 'invalid_input' },
    { name: 'no closing line', send: () => post(multipart('Content-Disposition: form-data; name="file"', 'x').replace('--b--', ''), FORM_B), status: 400, code: 'invalid_multipart' },
    { name: 'no boundary', send: () => post('x', { 'Content-Type': 'multipart/form-data' }), status: 400, code: 'invalid_multipart' },
    { name: 'over 50 MiB', send: () => post(formWith('file', new Uint8Array(50 * 1024 * 1024 + 1), 'big.bin')), status: 413, code: 'payload_too_large' },
  ];
  for (const c of cases) {
    const response = await c.send();
    assert.equal(response.status, c.status, c.name);
    assert.equal((await response.json()).error.code, c.code, c.name);
  }
});

test('a file of 50 MiB is taken whole', async () => {
  const bytes = new Uint8Array(50 * 1024 * 1024).map((_, i) => i % 251);
  const reply = await upload(bytes, 'big.bin');
  assert.equal(reply.size, bytes.length);
  assert.deepEqual(new Uint8Array(await (await fetch(reply.url)).arrayBuffer()), bytes);
});

test('one byte range of a file is served as 206, a range past its end as 416', async () => {
  const reply = await upload('0123456789', 'voice.ogg', 'audio/ogg');
  const cases = [
    { range: 'bytes=2-4', status: 206, body: '234', contentRange: 'bytes 2-4/10' },
    { range: 'bytes=7-', status: 206, body: '789', contentRange: 'bytes 7-9/10' },
    { range: 'bytes=-2', status: 206, body: '89', contentRange: 'bytes 8-9/10' },
    { range: 'bytes=5-99', status: 206, body: '56789', contentRange: 'bytes 5-9/10' },
    { range: 'bytes=10-', status: 416, body: '', contentRange: 'bytes */10' },
    { range: 'lines=1-2', status: 200, body: '0123456789', contentRange: null },
  ];
  for (const c of cases) {
    const response = await fetch(reply.url, { headers: { Range: c.range } });
    assert.equal(response.status, c.status, c.range);
    assert.equal(await response.text(), c.body, c.range);
    assert.equal(response.headers.get('content-range'), c.contentRange, c.range);
  }
});

test('a GET of a file is logged and can be scripted: status, type, redirect chains, slow and cut bodies', async () => {
  const reply = await upload('0123456789', 'a.png', 'image/png');
  const { pathname } = new URL(reply.url);
  await demo.control('requests', undefined, 'DELETE');
  await demo.control('fail', { path: pathname, status: 200, body: '<!DOCTYPE html>', content_type: 'text/html' });
  const page = await fetch(reply.url);
  assert.equal(page.headers.get('content-type'), 'text/html');
  assert.equal(await page.text(), '<!DOCTYPE html>');
  const logged = await demo.control(`requests?path=${encodeURIComponent(pathname)}`);
  assert.equal(logged.requests.length, 1);

  await demo.control('fail', { path: '/uploads/*', mode: 'redirect', hops: 3 });
  const redirected = await fetch(reply.url);
  assert.equal(await redirected.text(), '0123456789');
  assert.match(redirected.url, /\/uploads-hop\/0\/uploads\//);

  await demo.control('fail', { path: pathname, mode: 'slow', chunk_bytes: 4, interval_ms: 20 });
  const started = Date.now();
  assert.equal(await (await fetch(reply.url)).text(), '0123456789');
  assert.ok(Date.now() - started >= 40);

  await demo.control('fail', { path: pathname, mode: 'truncate' });
  await assert.rejects(async () => (await fetch(reply.url)).arrayBuffer());
});

test('only known upload ids are served, and only to GET', async () => {
  const reply = await upload('x', 'a.txt', 'text/plain');
  const { pathname } = new URL(reply.url);
  const id = pathname.split('/')[2];
  for (const path of [`/uploads/${'0'.repeat(24)}/a.txt`, `/uploads/${id}`, `/uploads/${id}/a.txt/more`, '/uploads/']) {
    assert.equal((await fetch(`${demo.url}${path}`)).status, 404, path);
  }
  assert.equal((await fetch(reply.url, { method: 'POST' })).status, 405);
  await demo.control('reset', {});
  assert.equal((await fetch(reply.url)).status, 404);
});
