// The bridged signalling sockets from the page of the desktop executable under Xvfb: the page's own
// invoke and listen, the host's socket, a scripted WebSocket server on loopback.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startDevServer } from '../../tools/devserver/testing/start.js';
import { appPage, attachToHost, DESKTOP_EXE, freePort, launchHost, startXvfb, stopHost } from './harness.js';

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
    const port = await freePort();
    host = launchHost({ port, display: x.display, serverUrl: server.url, home: dataHome });
    browser = await attachToHost(port, host);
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
});
