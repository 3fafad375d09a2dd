// The invite card never covers a composer: on the desktop it keeps to the chat list's column, on a phone
// it shows on the tab screens only.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ANDROID_PHONE, animationsSettled, fileStack, shot } from './harness.js';
import { findChatId, openChatByAddress, paintTheme, restAs, signedInPage } from './chatSession.js';

let groupId;
const stack = fileStack(async () => {
  groupId = await findChatId(await restAs(stack, 'demo', 'demo12345'), (s) => s.chat.type === 'group');
});

const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

describe('invite card', () => {
  it('keeps to the chat list column beside an open chat on the desktop', async () => {
    const { page } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', keepInviteBanner: true });
    await openChatByAddress(stack, page, groupId);
    const card = page.getByRole('region', { name: 'Пригласите друга' });
    await card.waitFor();
    await animationsSettled(page);
    const cardBox = await card.boundingBox();
    const composer = await page.locator(`.screen[data-chat-id="${groupId}"] .composer`).first().boundingBox();
    const sidebar = await page.locator('aside.sidebar').boundingBox();
    assert.equal(overlaps(cardBox, composer), false, 'the card leaves the composer free');
    assert.ok(cardBox.x >= sidebar.x && cardBox.x + cardBox.width <= sidebar.x + sidebar.width + 1, 'inside the chat list column');
    await shot(page, 'invite-card-desktop-light');
    await paintTheme(page, 'dark');
    await shot(page, 'invite-card-desktop-dark');

    await card.getByRole('button', { name: 'Закрыть' }).click();
    await card.waitFor({ state: 'detached' });
    // The page's clock is run past the moment the card would show.
    await page.clock.install();
    await openChatByAddress(stack, page, groupId);
    await page.clock.runFor(1200);
    assert.equal(await card.count(), 0, 'a closed card stays closed');
    await page.context().close();
  });

  it('shows on the phone’s chat list and never over a chat', async () => {
    const { page } = await signedInPage(stack, 'demo', 'demo12345', { theme: 'light', device: ANDROID_PHONE, keepInviteBanner: true });
    const card = page.getByRole('region', { name: 'Пригласите друга' });
    await card.waitFor();
    await animationsSettled(page);
    const cardBox = await card.boundingBox();
    const create = await page.getByRole('button', { name: 'Создать', exact: true }).boundingBox();
    const folders = await page.getByRole('tablist', { name: 'Папки чатов' }).boundingBox();
    assert.equal(overlaps(cardBox, create) || overlaps(cardBox, folders), false, 'the folder tabs and the create button stay free');
    await page.getByText('Команда проекта').first().click();
    await page.locator(`.screen[data-chat-id="${groupId}"] .composer`).first().waitFor();
    await card.waitFor({ state: 'detached' });
    await page.context().close();
  });
});
