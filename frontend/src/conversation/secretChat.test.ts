import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage, ChatSummary } from '../core/model';
import { decryptionPass, requestSide, singleFlight, UNDECRYPTABLE_TEXT } from './secretChat';

const secret = (status: string, extra: Record<string, unknown> = {}) =>
  ({
    chat: { id: 's', type: 'secret' },
    secret: { status, initiator_id: 'alice', responder_id: 'bob', initiator_public_key: 'KA', responder_public_key: 'KB', ...extra },
  }) as ChatSummary;
const msg = (id: string, text: string) => ({ id, chat_id: 's', text }) as ChatMessage;

describe('the request block', () => {
  it.each<[string, ChatSummary, string, boolean, ReturnType<typeof requestSide>]>([
    ['the invited user', secret('pending'), 'bob', false, 'invited'],
    ['the initiator', secret('pending'), 'alice', false, 'initiator'],
    ['an active chat', secret('active'), 'bob', false, null],
    ['while searching', secret('pending'), 'bob', true, null],
    ['a record without fields', { chat: { id: 's', type: 'secret' }, secret: {} } as ChatSummary, 'bob', false, null],
    ['no record at all', { chat: { id: 's', type: 'secret' } } as ChatSummary, 'bob', false, null],
  ])('%s', (_name, summary, own, searching, side) => {
    expect(requestSide(summary, own, searching)).toBe(side);
  });
});

describe('the decryption pass', () => {
  const decrypt = vi.fn(async (_own: string, _peer: string, key: string, text: string) => {
    if (text.endsWith('bad')) throw new Error('OperationError');
    return `${key}:${text.slice('[[e2ee:v1]]'.length)}`;
  });
  const input = (summary: ChatSummary, messages: ChatMessage[], known = new Map<string, string>()) => ({
    summary,
    ownId: 'bob',
    peerId: 'alice',
    messages,
    known,
  });

  it("decrypts only new marked messages with the peer's key, a failure standing in for its text", async () => {
    decrypt.mockClear();
    const known = new Map([['1', 'done']]);
    const messages = [msg('1', '[[e2ee:v1]]old'), msg('2', 'plain'), msg('3', '[[e2ee:v1]]new'), msg('4', '[[e2ee:v1]]bad')];
    const next = await decryptionPass(input(secret('active'), messages, known), decrypt);
    expect(decrypt).toHaveBeenCalledTimes(2);
    expect(Object.fromEntries(next!)).toEqual({ '1': 'done', '3': 'KA:new', '4': UNDECRYPTABLE_TEXT });
  });

  it('waits while the chat is pending or the peer key is missing, and adds nothing when nothing is new', async () => {
    const marked = [msg('1', '[[e2ee:v1]]x')];
    expect(await decryptionPass(input(secret('pending'), marked), decrypt)).toBeNull();
    expect(await decryptionPass(input(secret('active', { initiator_public_key: '' }), marked), decrypt)).toBeNull();
    expect(await decryptionPass(input(secret('active'), marked, new Map([['1', 'x']])), decrypt)).toBeNull();
  });
});

describe('accept and decline', () => {
  it('run once however often they are pressed while a request is out', async () => {
    const states: boolean[] = [];
    const once = singleFlight((busy) => states.push(busy));
    let release = () => {};
    const work = vi.fn(() => new Promise<void>((r) => (release = r)));
    const first = once(work);
    await once(work);
    release();
    await first;
    expect(work).toHaveBeenCalledTimes(1);
    expect(states).toEqual([true, false]);
    await once(async () => {
      throw new Error('network');
    }).catch(() => undefined);
    const again = once(work);
    release();
    await again;
    expect(work).toHaveBeenCalledTimes(2);
    expect(states).toEqual([true, false, true, false, true, false]);
  });
});
