// What is typed and not sent in a secret chat stays on the device that holds its key: no request carries it, and a
// plain draft an earlier version stored on the server is cleared the first time the chat is opened.
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { it } from 'node:test';
import { fileStack, unexpected, waitUntil } from './harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage, storeSecretKey } from './chatSession.js';

const stack = fileStack();

async function somePublicKey() {
  const pair = await webcrypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveKey']);
  return Buffer.from(await webcrypto.subtle.exportKey('raw', pair.publicKey)).toString('base64');
}

it('a secret chat\'s draft never leaves the page, and an old plain copy on the server is wiped', async () => {
  const demo = await restAs(stack, 'demo', 'demo12345');
  const alice = await restAs(stack, 'alice', 'alice12345');
  const { page, context, errors } = await signedInPage(stack, 'demo', 'demo12345');
  const publicKey = await storeSecretKey(page, `${demo.user.id}:${alice.user.id}`);
  const chatId = (await demo.call('POST', '/chats/secret', { user_id: alice.user.id, public_key: publicKey })).chat.id;
  await alice.call('POST', `/chats/${chatId}/secret/accept`, { public_key: await somePublicKey() });
  const otherId = await findChatId(demo, (s) => s.chat.type === 'group');
  // What an earlier version left on the server.
  await demo.call('PUT', `/chats/${chatId}/draft`, { text: 'старый открытый текст' });
  const serverDraft = async () => (await demo.call('GET', '/sync')).drafts.find((d) => d.chat_id === chatId)?.text ?? '';

  await openChatByAddress(stack, page, chatId);
  await waitUntil(async () => (await serverDraft()) === '', 'the old plain draft cleared on the server');
  const field = page.locator('.composer textarea');
  assert.equal(await field.inputValue(), '');

  await field.pressSequentially('секретный черновик');
  // Leaving a chat saves its draft at once; a plain chat's save, sent after, shows that nothing went before it.
  await page.locator(`[data-chat-id="${otherId}"]`).first().click();
  await page.locator(`.screen[data-chat-id="${otherId}"]`).waitFor();
  await field.pressSequentially('обычный черновик');
  await page.locator(`[data-chat-id="${chatId}"]`).first().click();
  await page.locator(`.screen[data-chat-id="${chatId}"]`).waitFor();
  assert.equal(await field.inputValue(), 'секретный черновик');
  const sentBodies = async () => (await stack.server.control('requests')).requests.map((r) => JSON.stringify(r.body ?? ''));
  await waitUntil(async () => (await sentBodies()).some((b) => b.includes('обычный черновик')), 'the plain chat\'s draft saved');
  assert.deepEqual((await sentBodies()).filter((b) => b.includes('секретный')), []);
  assert.equal(await serverDraft(), '');
  assert.deepEqual(unexpected(errors, []), []);
  await context.close();
});
