// @vitest-environment jsdom
// The composer's sends beyond the plain text path: ready-made texts with the reply they answer, the support
// chat's menu command, and secret chats: one not confirmed yet, and one left for another while encrypting.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { resetChats } from '../core/chats';
import type { ChatMessage, ChatSummary } from '../core/model';
import { setCurrentUser } from '../core/session';
import { ChatSend, type ChatSendHost } from './chatSend.svelte';
import type { SendRules } from './sendRules';

const me = { id: 'me', username: 'me', first_name: 'Я' };
const quoted = { id: 'q1', chat_id: 'c1', sender_id: 'peer', text: 'вопрос' } as ChatMessage;

let bridge: ReturnType<typeof installFakeBridge> | null = null;
afterEach(() => {
  bridge?.uninstall();
  resetChats();
  setCurrentUser(null);
});

// Encryption answers when the test says, so a chat switch can land while it runs.
const encryption = vi.hoisted(() => ({ release: null as (() => void) | null }));
vi.mock('../core/secret', async (actual) => ({
  ...(await actual<typeof import('../core/secret')>()),
  encryptSecretText: (_own: string, _peer: string, _key: string, text: string) =>
    new Promise<string>((resolve) => (encryption.release = () => resolve(`cipher:${text}`))),
}));

function makeSend(over: { rules?: Partial<SendRules>; summary?: ChatSummary; supportChat?: boolean; fail?: boolean } = {}) {
  setCurrentUser(me);
  bridge = installFakeBridge((cmd, args) => {
    if (cmd === 'send_message') {
      if (over.fail) throw { kind: 'api', code: 'forbidden', message: 'нельзя' };
      return { id: 'm1', chat_id: args.chatId, sender_id: 'me', text: args.text, created_at: '2026-02-01T00:00:00Z' };
    }
    return null;
  });
  const field = { fill: vi.fn(async () => undefined), focusField: vi.fn(async () => undefined) };
  const host: ChatSendHost = {
    chatId: vi.fn(() => 'c1'),
    userId: () => 'me',
    threadRootId: () => '',
    rules: () => ({ canSend: true, isSecret: false, allowsText: () => true, ...over.rules }) as SendRules,
    summary: () => over.summary ?? ({ chat: { id: 'c1', type: 'direct' } } as ChatSummary),
    peer: () => ({ id: 'peer', username: 'peer' }),
    supportChat: () => over.supportChat ?? false,
    composer: () => field,
    scroll: { stickToBottom: false, toBottom: vi.fn(async () => undefined) },
    firstPageDone: () => undefined,
    rememberPlain: vi.fn(),
    reopenSupportForm: vi.fn(async () => undefined),
  };
  const sends = () => bridge!.calls.filter((c) => c.cmd === 'send_message').map((c) => c.args);
  return { send: new ChatSend(host), host, field, sends };
}

describe('a ready-made text', () => {
  it('goes out with the reply it answers and brings the list to its end', async () => {
    const { send, host, sends } = makeSend();
    send.startReply(quoted);
    await send.sendReady('геопозиция', 'attachment', true);
    expect(sends()).toEqual([expect.objectContaining({ chatId: 'c1', text: 'геопозиция', replyToId: 'q1' })]);
    expect(send.replyTo).toBeNull();
    expect(host.scroll.stickToBottom).toBe(true);
    expect(host.scroll.toBottom).toHaveBeenCalledWith(true);
  });

  it('keeps the reply when the server refuses it', async () => {
    const { send } = makeSend({ fail: true });
    send.startReply(quoted);
    await send.sendReady('геопозиция', 'attachment', true);
    expect(send.replyTo?.id).toBe('q1');
  });

  it.each([
    { name: 'in a secret chat', rules: { isSecret: true } },
    { name: 'where the user may not write', rules: { canSend: false } },
  ])('is not sent $name', async ({ rules }) => {
    const { send, sends } = makeSend({ rules });
    await send.sendReady('геопозиция', 'attachment', true);
    expect(sends()).toEqual([]);
  });
});

describe('the composer text', () => {
  it('in the support chat, /menu brings the form back instead of being sent', async () => {
    const { send, host, field, sends } = makeSend({ supportChat: true });
    send.draft = '/menu';
    await send.send();
    expect(host.reopenSupportForm).toHaveBeenCalled();
    expect(field.fill).toHaveBeenCalledWith('');
    expect(sends()).toEqual([]);
  });

  it('in a secret chat not confirmed yet, is refused and given back to the field', async () => {
    const summary = { chat: { id: 'c1', type: 'secret' }, secret_chat: { status: 'pending' } } as unknown as ChatSummary;
    const { send, field, sends } = makeSend({ rules: { isSecret: true }, summary });
    send.draft = 'тайна';
    await send.send();
    expect(sends()).toEqual([]);
    expect(field.fill).toHaveBeenLastCalledWith('тайна');
    expect(send.draftHold).toBe(false);
  });

  it('in an active secret chat, goes to the chat it was written in when another opens while it is encrypted', async () => {
    const secret = { status: 'active', initiator_id: 'me', responder_id: 'peer', responder_public_key: 'cGVlcg==' };
    const summary = { chat: { id: 'c1', type: 'secret' }, secret } as unknown as ChatSummary;
    const { send, host, sends } = makeSend({ rules: { isSecret: true }, summary });
    send.draft = 'тайна';
    const sent = send.send();
    await vi.waitFor(() => expect(encryption.release).not.toBeNull());
    vi.mocked(host.chatId).mockReturnValue('c2');
    encryption.release?.();
    await sent;
    expect(sends()).toEqual([expect.objectContaining({ chatId: 'c1', text: 'cipher:тайна' })]);
  });
});
