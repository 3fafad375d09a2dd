import assert from 'node:assert/strict';
import { request } from 'node:http';
import { after, before, test } from 'node:test';
import { api } from '../testing/client.js';
import { startDevServer } from '../testing/start.js';

let server;
before(async () => {
  server = await startDevServer();
});
after(() => server.stop());

const offer = (spec) => server.control('installer', spec);

// The raw answer of one request: status, headers, body bytes, and whether the body was cut.
function fetchRaw(path, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = request(`${server.url}${path}`, { method, headers }, (res) => {
      const chunks = [];
      let cut = false;
      res.on('data', (c) => chunks.push(c));
      res.on('aborted', () => { cut = true; });
      res.on('error', () => { cut = true; });
      res.on('close', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), cut }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('the update check offers the installer set by the control, and nothing without one', async () => {
  assert.deepEqual((await api(server.url, 'GET', '/app/update?version=1.0.0')).body, { available: false, current_version: '1.0.0' });
  const offered = await offer({ version: '2.0.0', size: 4096 });
  const check = (await api(server.url, 'GET', '/app/update?version=1.0.0')).body;
  assert.deepEqual(check, {
    available: true, current_version: '1.0.0', version: '2.0.0', url: offered.path, size_bytes: 4096,
  });
  assert.equal(offered.path, '/uploads/installer/korvallin-update-2.0.0.run');
  await server.control('installer', undefined, 'DELETE');
  assert.equal((await api(server.url, 'GET', '/app/update')).body.available, false);
});

test('installer bodies: magic and filler of any size, given bytes, a cut body', async () => {
  const magics = { elf: [0x7f, 0x45, 0x4c, 0x46], mz: [0x4d, 0x5a], pk: [0x50, 0x4b] };
  for (const [magic, bytes] of Object.entries(magics)) {
    const { path } = await offer({ magic, size: 300_000 });
    const got = await fetchRaw(path);
    assert.equal(got.status, 200);
    assert.equal(Number(got.headers['content-length']), 300_000);
    assert.equal(got.body.length, 300_000, magic);
    assert.deepEqual([...got.body.subarray(0, bytes.length)], bytes);
    assert.equal(got.body[299_999], 0x2a);
  }
  const content = Buffer.from('exact installer bytes');
  const given = await fetchRaw((await offer({ content_base64: content.toString('base64') })).path);
  assert.deepEqual(given.body, content);

  const short = await fetchRaw((await offer({ size: 100_000, short_by: 1 })).path);
  assert.equal(Number(short.headers['content-length']), 100_000);
  assert.equal(short.body.length, 99_999);
  assert.equal(short.cut, true);

  const unsized = await fetchRaw((await offer({ size: 5000, sized: false })).path);
  assert.equal(unsized.headers['content-length'], undefined);
  assert.equal(unsized.body.length, 5000);

  const { path } = await offer({ size: 10, missing: true });
  assert.equal((await fetchRaw(path)).status, 404);
  assert.equal((await fetchRaw('/uploads/installer/other.run')).status, 404);
  assert.equal((await fetchRaw(path, { method: 'POST' })).status, 405);
});

test('a body longer than announced, the bytes written, and the version a signed content carries', async () => {
  const { path } = await offer({ size: 1000, served_size: 300_000 });
  assert.equal((await api(server.url, 'GET', '/app/update')).body.size_bytes, 1000);
  assert.equal((await fetchRaw(path, { method: 'HEAD' })).headers['content-length'], '1000');
  assert.equal((await fetchRaw(path)).body.length, 300_000);
  assert.equal((await server.control('installer', undefined, 'GET')).sent_bytes, 300_000);

  const trailer = Buffer.alloc(80);
  trailer.write('KVUPSIG3');
  const signed = Buffer.concat([Buffer.from('\x7fELF program'), Buffer.from('3.1.4'), Buffer.from([5]), trailer]);
  const offered = await offer({ content_base64: signed.toString('base64') });
  assert.equal(offered.path, '/uploads/installer/korvallin-update-3.1.4.run');
  await assert.rejects(offer({ content_base64: signed.toString('base64'), served_size: signed.length + 1 }), /400/);
});

test('size probes: HEAD status and headers, and the three answers to a one-byte range', async () => {
  const head = async (spec) => fetchRaw((await offer(spec)).path, { method: 'HEAD' });
  const plain = await head({ size: 1234 });
  assert.equal(plain.status, 200);
  assert.equal(plain.headers['content-length'], '1234');
  const odd = await head({ size: 1234, head_status: 405, head_size: 'junk', sized: false });
  assert.equal(odd.status, 405);
  assert.equal(odd.headers['content-length'], undefined);
  assert.equal(odd.headers['x-apk-size-bytes'], 'junk');

  const ranged = async (range) => fetchRaw((await offer({ size: 777, range })).path, { headers: { Range: 'bytes=0-0' } });
  const total = await ranged('total');
  assert.equal(total.status, 206);
  assert.equal(total.headers['content-range'], 'bytes 0-0/777');
  assert.deepEqual([...total.body], [0x7f]);
  assert.equal((await ranged('star')).headers['content-range'], 'bytes 0-0/*');
  const ignored = await ranged('ignore');
  assert.equal(ignored.status, 200);
  assert.equal(ignored.body.length, 777);
});

test('bad installer settings are refused', async () => {
  for (const spec of [{ size: -1 }, { size: 1.5 }, { magic: 'exe' }, { range: 'all' }, { short_by: -2 }]) {
    await assert.rejects(offer(spec), /400/, JSON.stringify(spec));
  }
});
