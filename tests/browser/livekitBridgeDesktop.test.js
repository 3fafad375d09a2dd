// The bridged signalling sockets from the page of the desktop executable under Xvfb: the page's own
// invoke and listen, then the page's socket bridge with an Android user agent; the host's socket,
// a scripted WebSocket server on loopback.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { ANDROID_PHONE, appPage, attachToHost, DESKTOP_EXE, freePort, launchHost, startXvfb, stopHost, waitUntil } from './harness.js';

const haveDesktop = existsSync(DESKTOP_EXE) && existsSync('/usr/bin/Xvfb');
const SCRIPTED_SERVER = fileURLToPath(new URL('../core/realtime/livekit_ws_server.mjs', import.meta.url));

/** The scripted WebSocket server; resolves with its port, what it received, and its process. */
function startScriptedServer() {
  const child = spawn(process.execPath, [SCRIPTED_SERVER], { stdio: ['pipe', 'pipe', 'inherit'] });
  const received = [];
  return new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const record = JSON.parse(line);
      if (record.port) resolve({ port: record.port, received, child });
      else received.push(record);
    });
    child.once('error', reject);
  });
}

describe('bridged signalling sockets in the desktop executable', { skip: haveDesktop ? false : `no ${DESKTOP_EXE} or Xvfb` }, () => {
  let server;
  let scripted;
  let x;
  let host;
  let browser;
  let dataHome;
  let page;

  before(async () => {
    server = await startDevServer({});
    scripted = await startScriptedServer();
    x = await startXvfb();
    dataHome = mkdtempSync(path.join(tmpdir(), 'korvallin-livekit-'));
    host = launchHost({ display: x.display, serverUrl: server.url, home: dataHome });
    browser = await attachToHost(host);
    page = await appPage(browser);
    await page.waitForFunction(() => window.__KORVALLIN_IPC__ !== undefined);
  });

  after(async () => {
    await browser?.close().catch(() => undefined);
    await stopHost(host);
    x?.xvfb.kill('SIGTERM');
    scripted?.child.kill('SIGTERM');
    await server?.stop().catch(() => undefined);
    if (dataHome) rmSync(dataHome, { recursive: true, force: true });
  });

  it('opens a socket, exchanges bytes, closes it once, and then refuses the id', async () => {
    const url = `ws://127.0.0.1:${scripted.port}/echo`;
    const outcome = await page.evaluate(async (socketUrl) => {
      const ipc = window.__KORVALLIN_IPC__;
      const events = [];
      let wake = () => {};
      await ipc.listen('livekit_ws_event', (event) => {
        events.push(event);
        wake();
      });
      const until = async (done) => {
        while (!done()) await new Promise((r) => { wake = r; setTimeout(r, 100); });
      };
      const refusal = (call) => call.then(() => 'resolved', (e) => e);
      const id = await ipc.invoke('livekit_ws_connect', { url: socketUrl });
      const sent = await ipc.invoke('livekit_ws_send', { id, data: [1, 2, 3] });
      await until(() => events.some((e) => e.type === 'message'));
      const closed = await ipc.invoke('livekit_ws_close', { id });
      await until(() => events.some((e) => e.type === 'close'));
      return {
        id,
        sent,
        closed,
        events: events.filter((e) => e.id === id).map(({ id: _, ...rest }) => rest),
        after: await refusal(ipc.invoke('livekit_ws_send', { id, data: [4] })),
        outOfRange: await refusal(ipc.invoke('livekit_ws_send', { id, data: [300] })),
      };
    }, url);
    assert.equal(typeof outcome.id, 'number');
    assert.equal(outcome.sent, null);
    assert.equal(outcome.closed, null);
    assert.deepEqual(outcome.events, [
      { type: 'open' },
      { type: 'message', binary: 'AQID' },
      { type: 'close', code: 1000, reason: '' },
    ]);
    assert.equal(outcome.after, 'livekit websocket not connected');
    assert.match(String(outcome.outOfRange), /livekit_ws_send/);
    assert.deepEqual(scripted.received.find((r) => r.kind), { path: '/echo', kind: 'binary', data: [1, 2, 3] });
  });

  it("carries the page's conference sockets through the host when the page runs as the Android host's", { timeout: 60_000 }, async () => {
    // The page's socket bridge is installed at start-up for an Android user agent inside the host.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setUserAgentOverride', { userAgent: ANDROID_PHONE.userAgent });
    await page.reload();
    await page.waitForFunction(() => typeof window.__KORVALLIN_API__ === 'string' && !String(window.WebSocket).includes('[native code]'));

    const base = `ws://127.0.0.1:${scripted.port}`;
    const nobody = `ws://127.0.0.1:${await freePort()}`;
    const outcome = await page.evaluate(async ({ base, nobody }) => {
      // Each socket's life as the page sees it: open, messages (text, or bytes as arrays), error, close.
      const watch = (url, onOpen) =>
        new Promise((resolve) => {
          const ws = new WebSocket(url);
          const seen = [];
          ws.onopen = () => {
            seen.push('open');
            onOpen?.(ws, seen);
          };
          ws.onmessage = (e) => seen.push(typeof e.data === 'string' ? e.data : [...new Uint8Array(e.data)]);
          ws.onerror = () => seen.push('error');
          ws.onclose = (e) => {
            seen.push(`close ${e.code} ${e.reason}`);
            let afterClose = 'sent';
            try {
              ws.send('late');
            } catch (error) {
              afterClose = `${error.name}: ${error.message}`;
            }
            resolve({ carried: ws.id > 0, binaryType: ws.binaryType, seen, afterClose });
          };
        });
      const large = Uint8Array.from({ length: 200_000 }, (_, i) => (i * 7) % 256);
      const echo = await watch(`${base}/rtc/echo`, (ws, seen) => {
        ws.send('héllo');
        ws.send(new Uint8Array([1, 2, 3]));
        ws.send(large.buffer);
        const until = setInterval(() => {
          if (seen.length < 4) return;
          clearInterval(until);
          ws.close();
        }, 20);
      });
      const largeBack = echo.seen[3];
      echo.seen[3] = largeBack.length === large.length && largeBack.every((b, i) => b === large[i]) ? 'the large message' : 'garbled';
      return {
        echo,
        script: await watch(`${base}/rtc/script`, (ws, seen) => {
          const until = setInterval(() => {
            if (seen.length < 5) return;
            clearInterval(until);
            ws.close(4000, 'done');
          }, 20);
        }),
        serverClose: await watch(`${base}/rtc/close-status`),
        refusedUpgrade: await watch(`${base}/rtc/missing`),
        refusedConnection: await watch(`${nobody}/rtc/echo`),
        // Not a conference path: the page's own socket, which the host never sees.
        pageOwnCarried: (() => {
          const ws = new WebSocket(`${base}/echo`);
          ws.onerror = () => {};
          ws.close();
          return 'id' in ws;
        })(),
      };
    }, { base, nobody });

    const bytes = (text) => [...Buffer.from(text)];
    assert.deepEqual(outcome.echo, {
      carried: true,
      binaryType: 'arraybuffer',
      seen: ['open', bytes('héllo'), [1, 2, 3], 'the large message', 'close 1000 '],
      afterClose: 'InvalidStateError: WebSocket is closed',
    });
    assert.deepEqual(outcome.script.seen, ['open', 'héllo', [0, 1, 255], [], 'after ping', 'close 4000 done']);
    assert.deepEqual(outcome.serverClose.seen, ['open', 'close 4001 bye']);
    assert.equal(outcome.refusedUpgrade.carried, true);
    assert.equal(outcome.refusedUpgrade.seen.length, 2);
    assert.equal(outcome.refusedUpgrade.seen[0], 'error');
    assert.match(outcome.refusedUpgrade.seen[1], /^close 1006 .*404/);
    assert.equal(outcome.refusedConnection.carried, true);
    assert.deepEqual(outcome.refusedConnection.seen.map((e) => e.split(' ').slice(0, 2).join(' ')), ['error', 'close 1006']);
    assert.ok(outcome.refusedConnection.seen[1].length > 'close 1006 '.length, 'the close names why');
    assert.equal(outcome.pageOwnCarried, false);

    // What the server saw: every page message as one binary frame, the ping answered, both closes.
    const closes = () => scripted.received.filter((r) => r.path.startsWith('/rtc/') && r.close);
    await waitUntil(() => closes().length === 3, 'the three closes at the server');
    const echoed = scripted.received.filter((r) => r.path === '/rtc/echo' && r.kind);
    assert.deepEqual(
      echoed.map((r) => [r.kind, r.data.length]),
      [['binary', bytes('héllo').length], ['binary', 3], ['binary', 200_000]],
    );
    assert.ok(scripted.received.some((r) => r.path === '/rtc/script' && r.pong === 'p1'));
    assert.deepEqual(
      closes()
        .map((r) => [r.path, r.close])
        .sort(),
      [['/rtc/close-status', 4001], ['/rtc/echo', 1005], ['/rtc/script', 1005]],
    );
  });
});
