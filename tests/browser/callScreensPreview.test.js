// Call screens without a second person: the developer page's mock group call on the desktop layout, and
// the fixture page with the overlay alone over ten painted cameras, fed sessions a server could send.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { frame, settledShot, unexpected, waitUntil } from './harness.js';
import { paintTheme, signedInPage } from './chatSession.js';
import { dock, shots, startCallStack } from './callPages.js';

let stack;

before(async () => {
  stack = await startCallStack({ preset: 'demo' }, 'frontend/vite.pages.config.ts');
});

after(async () => {
  await stack?.stop();
});

const playing = (page) => page.evaluate(() => [...document.querySelectorAll('[aria-label="Звонок"] video')].filter((v) => v.videoWidth > 0).length);

test('a mock group call started on the developer page shows its dock there at once, and stops', async () => {
  const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345');
  try {
    await frame(page).getByRole('button', { name: 'Настройки' }).click();
    const nav = page.getByRole('complementary', { name: 'Разделы настроек' });
    const version = nav.getByRole('button', { name: /Версия/ });
    for (let i = 0; i < 7; i += 1) await version.click();
    await nav.getByRole('button', { name: 'Для разработчиков' }).click();
    await page.getByRole('button', { name: /Тест группового/ }).click();

    // Four people, two of them with a camera: one camera on the stage, the other in the strip.
    await dock(page).getByText(/^\d\d:\d\d$/).waitFor({ timeout: 5000 });
    await waitUntil(async () => (await playing(page)) === 2, 'two cameras playing');
    assert.equal(await dock(page).locator('.tile:not(.screen-tile)').count(), 3);
    await dock(page).getByRole('button', { name: /^Видео / }).waitFor();
    await page.getByRole('heading', { name: 'Для разработчиков' }).waitFor();
    await shots(page, 'preview-group');

    await page.getByRole('button', { name: 'Остановить mock' }).click();
    await dock(page).waitFor({ state: 'detached' });
    assert.deepEqual(unexpected(errors, []), []);
  } finally {
    await context.close();
  }
});

/** The fixture page in a fresh context, its errors collected. */
async function fixturePage(viewport = { width: 1280, height: 800 }) {
  const context = await stack.browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(`${stack.server.url}/app/testing/pages/calls.html`);
  await page.waitForFunction(() => window.callsFixture !== undefined);
  return { page, context, errors };
}

test('ten painted cameras play in the fixture page, and a change of speakers rings only them', async () => {
  const { page, context, errors } = await fixturePage();
  try {
    await waitUntil(async () => (await playing(page)) === 10, 'ten cameras playing');
    const ids = await page.evaluate(() => window.callsFixture.ids);
    await page.evaluate((speakers) => window.callsFixture.setSpeaking(speakers), [ids[3], ids[7]]);
    const ringed = await page.locator('.tile.speaking').evaluateAll((tiles) => tiles.map((t) => t.getAttribute('aria-label')));
    assert.deepEqual(ringed, ['Глеб Тихий', 'Захар Ясный']);
    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `calls-fixture-ten-${theme}`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('sessions a server may send: no names, very long names, a start in the future or none, a container of no size', async () => {
  const { page, context, errors } = await fixturePage();
  try {
    const long = 'Константинопольская'.repeat(12);
    const cases = [
      { name: 'nameless', users: [{ id: 'me-1' }, { id: 'f3a9c2d7-0000', first_name: '', last_name: '', username: '' }, { id: 'u-null', first_name: null, avatar_url: null }], status: /^\d\d:\d\d$/ },
      { name: 'long names', users: [{ id: 'me-2', first_name: long }, ...Array.from({ length: 9 }, (_, i) => ({ id: `long-${i}`, first_name: long, last_name: long }))], status: /^\d\d:\d\d$/ },
      { name: 'start in the future', patch: { startedAt: Date.now() + 3_600_000 }, status: /^00:00$/ },
      { name: 'no start', patch: { startedAt: null }, status: /^00:00$/ },
    ];
    for (const { name, users, patch, status } of cases) {
      await page.evaluate(([u, p]) => {
        const fixture = window.callsFixture;
        fixture.showCall(u ?? fixture.ids.map((id, i) => ({ id, first_name: `Имя${i}`, last_name: '' })), p ? { ...p, startedAt: p.startedAt ?? undefined } : {});
      }, [users, patch]);
      assert.match((await dock(page).locator('.status').textContent()).trim(), status, name);
      const widths = await dock(page).locator('.tiles .tile').evaluateAll((tiles) => tiles.map((t) => Math.round(t.getBoundingClientRect().width)));
      assert.equal(new Set(widths).size, 1, `${name}: tiles of one size, not ${widths}`);
      const dockWidth = (await dock(page).boundingBox()).width;
      assert.ok(dockWidth <= 880, `${name}: the dock stays in its pane (${dockWidth} px)`);
    }
    await page.locator('#fixture').evaluate((pane) => {
      pane.style.width = '0';
      pane.style.height = '0';
    });
    await page.evaluate(() => window.callsFixture.setSpeaking(window.callsFixture.ids.slice(0, 2)));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
