// What the members of a group see at once while their chat is open in web mode: a poll another member creates
// shows its options and takes a vote, even when the server announced it before it attached the options, and a ban
// changes the member count on every screen, the banned member's own included.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileStack, shot, unexpected, waitUntil } from './harness.js';
import { openChatByAddress, restAs, signedInPage } from './chatSession.js';

let demo;
let alice;
let bob;
const stack = fileStack(async () => {
  [demo, alice, bob] = await Promise.all(['demo', 'alice', 'bob'].map((name) => restAs(stack, name, `${name}12345`)));
});

const subtitle = (page) => page.locator('.screen .subtitle');

/** A new group of Alice's with demo and bob, open on a page of each of the two. */
async function openOnBoth(title) {
  const groupId = (await alice.call('POST', '/chats/group', { title, member_ids: [demo.user.id, bob.user.id] })).chat.id;
  const d = await signedInPage(stack, 'demo', 'demo12345');
  const b = await signedInPage(stack, 'bob', 'bob12345');
  await openChatByAddress(stack, d.page, groupId);
  await openChatByAddress(stack, b.page, groupId);
  return { groupId, d, b };
}

describe('a poll another member creates', () => {
  it('shows its options on the open chats of the others, who can vote on it at once, though its push came without them', async () => {
    const { groupId, d, b } = await openOnBoth('Созвоны');

    // The push announces the poll's message before the server attached the options: the pages ask for them.
    await stack.server.control('polls/bare-push', { on: true });
    const poll = await alice.call('POST', `/chats/${groupId}/polls`, { question: 'Когда созвон?', options: ['Утром', 'Вечером'] });
    await stack.server.control('polls/bare-push', { on: false });
    const card = (page) => page.locator(`[data-message-id="${poll.id}"] .poll`);
    for (const page of [d.page, b.page]) {
      await card(page).getByRole('button', { name: /Вечером/ }).waitFor();
      assert.equal(await card(page).getByRole('button').count(), 2);
    }

    await card(d.page).getByRole('button', { name: /Вечером/ }).click();
    await card(d.page).getByText('100%').waitFor();
    await waitUntil(async () => {
      const { messages } = await alice.call('GET', `/chats/${groupId}/messages`);
      return messages.find((m) => m.id === poll.id)?.poll.options[1].votes === 1;
    }, 'the vote on the server');
    // The vote reaches the other open screen through the socket.
    await card(b.page).getByText('100%').waitFor();
    await shot(b.page, 'group-poll-from-another-member');
    for (const side of [d, b]) assert.deepEqual(unexpected(side.errors, []), []);
  });
});

describe('a member banned while the group is open', () => {
  it('leaves the count one lower on the screens of the others and of the banned member', async () => {
    const { groupId, d, b } = await openOnBoth('Строгая группа');
    for (const page of [d.page, b.page]) await subtitle(page).filter({ hasText: '3 участника' }).waitFor();

    await alice.call('POST', `/chats/${groupId}/members/${bob.user.id}/ban`, { reason: 'спам' });
    await b.page.locator('.composer-notice', { hasText: 'Вы были забанены в этой группе' }).waitFor();
    for (const page of [d.page, b.page]) await subtitle(page).filter({ hasText: '2 участника' }).waitFor();
    await shot(b.page, 'group-banned-member');
    assert.deepEqual(unexpected(d.errors, []), []);
    // The banned member's re-check of the chat is refused; that is the ban, no fault of the page.
    assert.deepEqual(unexpected(b.errors, [403]), []);
  });
});
