// Text in message bubbles in web mode: links, mentions and the forwarded line of one's own bubbles take the bubble's
// text colour in both themes, and a text heaped with combining marks paints nothing outside its bubble.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, settledShot, signInAs } from './harness.js';
import { paintTheme, seedAccount } from './chatSession.js';

const stack = fileStack();

const MARKS = Array.from({ length: 40 }, (_, i) => String.fromCodePoint(0x300 + (i % 0x70))).join('');
const ZALGO = [...'Шум'].map((c) => c + MARKS).join('');

describe('own bubbles', () => {
  it('draw links, mentions and the forwarded line in the bubble text colour, and keep stacked marks inside', async () => {
    const acc = await seedAccount(stack, 'tosya', [['vanya', 'Ваня']], (me) => [
      {
        type: 'direct',
        members: [me, 'vanya'],
        messages: [
          { from: 'vanya', text: 'Смотри https://example.org/in' },
          { from: me, text: 'Моя ссылка https://example.org/own и @vanya' },
        ],
      },
    ]);
    const chatId = acc.chats[0].id;
    const history = (await acc.as('GET', `/chats/${chatId}/messages`)).body;
    const incoming = (history.messages ?? history).find((m) => m.text.includes('/in'));
    await acc.as('POST', `/messages/${incoming.id}/forward`, { chat_ids: [chatId] });
    await acc.as('POST', `/chats/${chatId}/messages`, { text: ZALGO });

    const { page, context, errors } = await signInAs(stack, 'tosya');
    await page.getByRole('list', { name: 'Чаты' }).getByRole('listitem').filter({ hasText: 'Ваня' }).click();
    const own = page.locator('.bubble.own');
    await own.filter({ hasText: 'Переслано' }).waitFor();
    await own.filter({ hasText: /Ш/ }).waitFor();

    for (const theme of ['light', 'dark']) {
      await paintTheme(page, theme);
      await settledShot(page, `own-bubbles-${theme}`);
      const colours = await page.evaluate(() => {
        const colour = (el) => getComputedStyle(el).color;
        const ownBubbles = [...document.querySelectorAll('.bubble.own')];
        const inner = ownBubbles.flatMap((b) => [...b.querySelectorAll('.link, .origin')].map((el) => [el.textContent, colour(el), colour(b)]));
        const theirs = document.querySelector('.bubble:not(.own) .link');
        return { inner, theirs: [colour(theirs), colour(theirs.closest('.bubble'))] };
      });
      assert.ok(colours.inner.length >= 3, `a link, a mention and an origin: ${JSON.stringify(colours.inner)}`);
      for (const [text, got, bubble] of colours.inner) assert.equal(got, bubble, `${theme}: ${text}`);
      assert.notEqual(colours.theirs[0], colours.theirs[1], `${theme}: links elsewhere keep the accent`);
    }

    // What the marks paint around the bubble: the same with the text shown and hidden.
    const bubble = own.filter({ hasText: /Ш/ });
    const box = await bubble.boundingBox();
    const view = page.viewportSize();
    const strips = [
      { x: box.x, y: Math.max(0, box.y - 60), width: box.width, height: Math.min(60, box.y) - 1 },
      { x: box.x, y: box.y + box.height + 1, width: box.width, height: Math.min(60, view.height - box.y - box.height - 1) },
    ].filter((s) => s.height > 0);
    assert.ok(strips.length > 0);
    const around = () => Promise.all(strips.map((clip) => page.screenshot({ clip })));
    const shown = await around();
    await bubble.locator('.linkified').evaluate((el) => (el.style.visibility = 'hidden'));
    const hidden = await around();
    for (const [i, strip] of shown.entries()) assert.ok(strip.equals(hidden[i]), `nothing painted outside the bubble (strip ${i})`);

    assert.deepEqual(errors, []);
    await context.close();
  });
});
