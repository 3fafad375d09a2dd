// @vitest-environment jsdom
// A secret chat waiting for its answer: which side sees what, and a decline that takes the chat away once,
// however often it is pressed.
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import { installFakeBridge } from '../../testing/fakeBridge';
import { findChat, resetChats, upsertChat } from '../core/chats';
import type { ChatSummary } from '../core/model';
import { setCurrentUser } from '../core/session';
import SecretChatGate from './SecretChatGate.svelte';

const secretChat = (status: string) =>
  ({
    chat: { id: 's1', type: 'secret', title: 'Секрет' },
    peer: { id: 'peer', username: 'alice' },
    secret: { status, initiator_id: 'peer', responder_id: 'me' },
  }) as unknown as ChatSummary;

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeAll(stubAnimations);
afterEach(() => {
  bridge?.uninstall();
  resetChats();
  setCurrentUser(null);
});

let answerDecline: () => void = () => undefined;

function renderGate(summary: ChatSummary, me = 'me', hidden = false) {
  setCurrentUser({ id: me, username: me });
  upsertChat(summary);
  bridge = installFakeBridge((cmd) => (cmd === 'decline_secret_chat' ? new Promise<object>((r) => (answerDecline = () => r({}))) : {}));
  return render(SecretChatGate, { chatId: 's1', summary, peer: { id: 'peer', username: 'alice' }, hidden, onaccepted: () => undefined });
}

describe('the secret chat request', () => {
  it.each([
    { name: 'the invited side may accept or decline', me: 'me', shown: 'Принять' },
    { name: 'the side that asked may take the request back', me: 'peer', shown: 'Отменить запрос' },
  ])('$name', ({ me, shown }) => {
    renderGate(secretChat('pending'), me);
    expect(screen.getByRole('button', { name: shown })).toBeTruthy();
  });

  it.each([
    { name: 'is gone once the chat is confirmed', status: 'active', hidden: false },
    { name: 'stays out of search results', status: 'pending', hidden: true },
  ])('$name', ({ status, hidden }) => {
    renderGate(secretChat(status), 'me', hidden);
    expect(screen.queryByRole('region', { name: 'Секретный чат' })).toBeNull();
  });

  it('declined, is sent once while it is under way and the chat leaves the list', async () => {
    renderGate(secretChat('pending'));
    const decline = screen.getByRole('button', { name: 'Отклонить' });
    await fireEvent.click(decline);
    await fireEvent.click(decline);
    expect(findChat('s1')).toBeDefined();
    answerDecline();
    await waitFor(() => expect(findChat('s1')).toBeUndefined());
    expect(bridge!.calls.filter((c) => c.cmd === 'decline_secret_chat')).toHaveLength(1);
  });
});
