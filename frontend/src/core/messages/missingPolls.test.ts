// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { hydrateChats } from '../chats/chats';
import '../domains';
import { handleRealtimeEvent } from '../realtime/realtimeDispatch';
import { setCurrentUser } from '../session/routes';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { applySentMessage, messagesByChat, resetMessages } from './messages';
import { resetReadMarks } from './incomingMessage';

const POLL = { question: 'Когда созвон?', options: [{ id: 'o1', text: 'Утром', votes: 0 }, { id: 'o2', text: 'Вечером', votes: 0 }] };
const bare = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  chat_id: 'g',
  sender_id: 'u2',
  text: '📊 Когда созвон?',
  created_at: '2026-02-01T00:00:00Z',
  ...extra,
});
const flush = () => new Promise((r) => setTimeout(r, 0));
const stored = (id: string) => get(messagesByChat).g?.find((m) => m.id === id);

let bridge: ReturnType<typeof installFakeBridge>;
let page: () => unknown;
const pagesAsked = () => bridge.commands().filter((c) => c.cmd === 'list_messages');

beforeEach(() => {
  resetMessages();
  resetReadMarks();
  setCurrentUser({ id: 'me', username: 'me' });
  hydrateChats([{ chat: { id: 'g', type: 'group', updated_at: '2026-01-01T00:00:00Z' } }]);
  page = () => ({ messages: [] });
  bridge = installFakeBridge((cmd) => (cmd === 'list_messages' ? page() : null));
});
afterEach(() => bridge.uninstall());

describe('a poll message that arrives without its poll', () => {
  it.each([
    ['no poll', 'p1', {}],
    ['a null poll', 'p2', { poll: null }],
    ['a poll without options', 'p3', { poll: { question: 'Когда созвон?', options: [] } }],
  ])('with %s is asked for once and then draws its options, however often the event repeats', async (_name, id, lacking) => {
    page = () => ({ messages: [bare(id, { poll: POLL })] });
    handleRealtimeEvent({ type: 'message.new', payload: bare(id, lacking) });
    handleRealtimeEvent({ type: 'message.new', payload: bare(id, lacking) });
    await flush();
    expect(stored(id)?.poll).toEqual(POLL);
    expect(pagesAsked().map((c) => c.args)).toEqual([{ chatId: 'g', limit: 20 }]);
    handleRealtimeEvent({ type: 'message.new', payload: bare(id, lacking) });
    await flush();
    expect(pagesAsked()).toHaveLength(1);
    expect(stored(id)?.poll).toEqual(POLL);
  });

  it.each([
    ['a poll with its options', bare('p1', { poll: POLL })],
    ['a plain text', bare('t1', { text: 'Когда созвон?' })],
  ])('asks nothing for %s', async (_name, payload) => {
    handleRealtimeEvent({ type: 'message.new', payload });
    await flush();
    expect(pagesAsked()).toEqual([]);
  });

  it("asks nothing when the sender's own copy with the poll came first", async () => {
    applySentMessage(bare('p1', { sender_id: 'me', poll: POLL }));
    handleRealtimeEvent({ type: 'message.new', payload: bare('p1', { sender_id: 'me' }) });
    await flush();
    expect(pagesAsked()).toEqual([]);
    expect(stored('p1')?.poll).toEqual(POLL);
  });

  it.each([
    ['fails', 'f1', () => Promise.reject({ kind: 'network', message: 'error sending request' })],
    ['still lacks the poll', 'f2', () => ({ messages: [bare('f2')] })],
    ['no longer holds the message', 'f3', () => ({ messages: [] })],
  ])('keeps the message as it came when the page %s', async (_name, id, answer) => {
    page = answer;
    handleRealtimeEvent({ type: 'message.new', payload: bare(id) });
    await flush();
    expect(stored(id)).toMatchObject({ text: '📊 Когда созвон?' });
    expect(stored(id)?.poll).toBeUndefined();
    expect(pagesAsked()).toHaveLength(1);
  });
});
