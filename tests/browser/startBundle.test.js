// The page's start: how much script the first screen needs, and a screen whose code fails to arrive.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { describe, it } from 'node:test';
import { appPage, approveQrSignIn, DESKTOP_EXE, fileStack, qrContent, shot, startDesktop } from './harness.js';

// Script before compression that the sign-in screen may need; everything else loads when first opened.
const START_LIMIT_BYTES = 300_000;

const stack = fileStack();

/** The page's entry script, as the served page names it. */
async function entryScript(base) {
  const html = await (await fetch(`${base}/`)).text();
  const entry = html.match(/<script type="module"[^>]*src="\.\/([^"]+)"/)?.[1];
  assert.ok(entry, 'the page names its entry script');
  return entry;
}

/** A script and every chunk it imports statically, with their texts, read from the served page. */
async function staticScripts(base, first) {
  const texts = new Map();
  const queue = [first];
  while (queue.length > 0) {
    const file = queue.shift();
    if (texts.has(file)) continue;
    const text = await (await fetch(`${base}/${file}`)).text();
    texts.set(file, text);
    // Static imports only: `import ... from "./x.js"` and `import "./x.js"`; `import("./x.js")` loads later.
    for (const m of text.matchAll(/\bimport\s*(?:[\w$*{}\s,]+from\s*)?["']\.\/([^"']+\.js)["']/g)) {
      queue.push(`assets/${m[1]}`);
    }
  }
  return texts;
}

describe('the start of the page', () => {
  it('needs under 300 KB of script before the sign-in screen', async () => {
    const base = `${stack.server.url}/app`;
    const sizes = new Map([...(await staticScripts(base, await entryScript(base)))].map(([file, text]) => [file, Buffer.byteLength(text)]));
    const total = [...sizes.values()].reduce((a, b) => a + b, 0);
    assert.ok(sizes.size >= 1);
    assert.ok(total < START_LIMIT_BYTES, `the start needs ${total} bytes: ${JSON.stringify([...sizes])}`);
  });

  it('draws the signed-in frame, the chat list and a chat without the calls code, which a call or the background load brings', async () => {
    const base = `${stack.server.url}/app`;
    const entry = await (await fetch(`${base}/${await entryScript(base)}`)).text();
    for (const part of ['AppShell', 'ChatListScreen', 'ChatScreen']) {
      const chunk = entry.match(new RegExp(`["']\\./(${part}-[\\w-]+\\.js)["']`))?.[1];
      assert.ok(chunk, `the entry names the ${part} chunk`);
      const withCalls = [...(await staticScripts(base, `assets/${chunk}`))].filter(([, text]) => text.includes('RTCPeerConnection'));
      assert.deepEqual(withCalls.map(([file]) => file), [], part);
    }
  });
});

/** A page whose chat-list code answers as `answer` says until `mend` is called, signed in by its QR code. */
async function signInWithBrokenList(answer) {
  const context = await stack.browser.newContext({ viewport: { width: 1280, height: 800 } });
  let broken = true;
  await context.route(/\/assets\/ChatListScreen-[^/?]+\.js(\?.*)?$/, (route) => (broken ? answer(route) : route.continue()));
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (err) => pageErrors.push(String(err)));
  await page.goto(`${stack.server.url}/app/`);
  const token = new URL(await qrContent(page)).searchParams.get('token');
  await stack.server.control('qr/approve', { username: 'demo', token });
  const failure = page.getByRole('alert').filter({ hasText: 'Не удалось показать этот раздел' });
  await failure.waitFor();
  return { context, page, failure, pageErrors, mend: () => (broken = false) };
}

describe('a screen whose code fails to load', () => {
  const broken = [
    ['missing', (route) => route.fulfill({ status: 404, body: '' })],
    // A module that failed to parse stays failed under its address: the retry must ask at a fresh one.
    ['damaged', (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body: 'export const = ;' })],
  ];
  for (const [how, answer] of broken) {
    it(`${how}: shows the failure with a retry, keeps the rest of the window working, and a retry loads the code once it arrives`, async () => {
      const { context, page, failure, pageErrors, mend } = await signInWithBrokenList(answer);
      if (how === 'missing') await shot(page, 'chunk-missing');
      await failure.getByRole('button', { name: 'Повторить' }).click();
      await failure.waitFor();
      mend();
      await failure.getByRole('button', { name: 'Повторить' }).click();
      await page.getByRole('searchbox', { name: 'Поиск' }).waitFor();
      await failure.waitFor({ state: 'detached' });
      await page.getByRole('navigation', { name: 'TARNIVElkos Desktop' }).getByRole('button', { name: 'Настройки' }).click();
      await page.getByRole('heading', { name: 'Интерфейс' }).waitFor();
      assert.deepEqual(pageErrors, []);
      await context.close();
    });
  }
});

describe('a chunk the desktop window receives damaged', { skip: existsSync(DESKTOP_EXE) ? false : `no ${DESKTOP_EXE}` }, () => {
  it('is loaded whole when asked for again', async () => {
    const desktop = await startDesktop({ seed: 'demo', args: ['--test-damage-asset-once', '/assets/ChatListScreen-'] });
    try {
      const page = await appPage(desktop.browser);
      const pageErrors = [];
      page.on('pageerror', (err) => pageErrors.push(String(err)));
      await approveQrSignIn(desktop.server, page, 'demo');
      // The background fetch may have met the damaged copy first; then the screen's own load asks again.
      const list = page.getByRole('searchbox', { name: 'Поиск' });
      const failure = page.getByRole('alert').filter({ hasText: 'Не удалось показать этот раздел' });
      await list.or(failure).waitFor();
      if (await failure.isVisible()) await failure.getByRole('button', { name: 'Повторить' }).click();
      await list.waitFor();
      await shot(page, 'desktop-chunk-retried');
      assert.deepEqual(pageErrors, []);
    } finally {
      await desktop.stop();
    }
  });
});
