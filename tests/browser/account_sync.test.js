// Web mode, one account in two browser contexts: settings saved in one are applied in the other,
// and a block made in one reaches the other's realtime socket.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { approveQrSignIn, fileStack, openPage } from './harness.js';

const stack = fileStack();

// Signed in as demo; `frames` collects what the page's sockets receive from then on.
async function signedIn(frames = []) {
  const opened = await openPage(stack);
  opened.page.on('websocket', (ws) => ws.on('framereceived', (f) => frames.push(String(f.payload))));
  await approveQrSignIn(stack.server, opened.page, 'demo');
  return opened;
}

// A REST call with the page's own session, as its api table would make it.
const asPage = (page, method, path, body) =>
  page.evaluate(
    async ([m, p, b]) => {
      const { access_token: token } = JSON.parse(localStorage.getItem('brenvask.web.tokens'));
      const response = await fetch(`/api/v1${p}`, {
        method: m,
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(b),
      });
      return { status: response.status, body: await response.json() };
    },
    [method, path, body],
  );

describe('one account in two web contexts', () => {
  it('settings saved in one are applied in the other; a block reaches the other', async () => {
    const frames = [];
    const one = await signedIn();
    const other = await signedIn(frames);
    await stack.server.control('requests', undefined, 'DELETE');
    const theme = () => other.page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    const want = (await theme()) === 'dark' ? 'light' : 'dark';
    const saved = await asPage(one.page, 'PUT', '/settings', { theme: want, message_color: 'blue', font_size: '16' });
    assert.equal(saved.status, 200);
    await other.page.waitForFunction((t) => document.documentElement.getAttribute('data-theme') === t, want, { timeout: 10000 });

    const bob = (await asPage(one.page, 'GET', '/users/search?q=bob')).body.users[0];
    assert.equal((await asPage(one.page, 'POST', '/blocks', { user_id: bob.id, block_type: 'standard' })).status, 200);
    const blocked = () => frames.some((f) => f.includes('"block.updated"') && f.includes(bob.id));
    for (const end = Date.now() + 10000; !blocked(); await new Promise((r) => setTimeout(r, 50))) {
      assert.ok(Date.now() < end, 'the block never reached the other context');
    }
    await one.context.close();
    await other.context.close();
  });
});
