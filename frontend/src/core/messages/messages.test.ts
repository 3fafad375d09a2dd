// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { hydrateChats } from '../chats/chats';
import type { ChatMessage } from '../model/types';
import { hideMessageLocally } from '../chats/hiddenLists';
import {
  appendMessage,
  applySentMessage,
  ensureMessageInChat,
  hydrateMessagesFromCache,
  loadMessages,
  loadOlderMessages,
  markMessagesRead,
  mergeSyncMessages,
  messagesByChat,
  removeMessage,
  replaceLocalMessage,
  resetMessages,
} from './messages';
import { dedupeMessages, mergeIncomingMessage, mergeServerPage } from './messageMerge';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { at, message, T0 } from '../../../testing/messageFixtures';

const m = message;
const list = () => get(messagesByChat).c ?? [];
const net = { kind: 'network', message: 'error sending request' };

let bridge: ReturnType<typeof installFakeBridge> | null = null;
beforeEach(() => {
  localStorage.clear();
  resetMessages();
  hydrateChats([]);
});
afterEach(() => {
  bridge?.uninstall();
  bridge = null;
});

describe('hydration from the cache', () => {
  it('asks each empty chat once though the start asks twice, and publishes the pages together', async () => {
    hydrateChats(['a', 'b', 'c'].map((id) => ({ chat: { id, type: 'group' } }) as never));
    appendMessage(m('c-0', 0, { chat_id: 'c' }));
    bridge = installFakeBridge((cmd, args) =>
      cmd === 'get_local_messages' ? { messages: [m(`${String(args.chatId)}-1`, 1, { chat_id: String(args.chatId) })] } : null,
    );
    let published = 0;
    const stop = messagesByChat.subscribe(() => (published += 1));
    published = 0;
    await Promise.all([hydrateMessagesFromCache(), hydrateMessagesFromCache()]);
    stop();
    expect(bridge.commands().map((c) => c.args.chatId).sort()).toEqual(['a', 'b']);
    expect(published).toBe(1);
    expect(get(messagesByChat).a?.map((x) => x.id)).toEqual(['a-1']);
    expect(get(messagesByChat).c?.map((x) => x.id)).toEqual(['c-0']);
  });

  it('drops a pass that a reset overtook, and the next pass asks again', async () => {
    hydrateChats([{ chat: { id: 'a', type: 'group' } } as never]);
    const answers: Array<(v: unknown) => void> = [];
    bridge = installFakeBridge((cmd) => (cmd === 'get_local_messages' ? new Promise((resolve) => answers.push(resolve)) : null));
    const old = hydrateMessagesFromCache();
    resetMessages();
    const next = hydrateMessagesFromCache();
    expect(answers).toHaveLength(2);
    answers[0]({ messages: [m('old-1', 1, { chat_id: 'a' })] });
    await old;
    expect(get(messagesByChat).a).toBeUndefined();
    answers[1]({ messages: [m('new-1', 1, { chat_id: 'a' })] });
    await next;
    expect(get(messagesByChat).a?.map((x) => x.id)).toEqual(['new-1']);
  });
});

describe('own message and the server copy', () => {
  const local = m('local:1', 0, { local_id: 'local:1', text: 'hi', send_status: 'sending' });
  const server = m('s1', 5, { text: 'hi', local_id: 'local:1', send_status: 'sent' });

  it('the push arrives before the send reply: one message', () => {
    appendMessage(m('older', -10));
    applySentMessage(local, T0);
    appendMessage(server);
    replaceLocalMessage('local:1', server);
    expect(list().map((x) => x.id)).toEqual(['older', 's1']);
    expect(list()[1]).toMatchObject({ local_id: 'local:1', send_status: 'sent' });
  });

  it('a read that came over the socket before the send reply stays read', () => {
    applySentMessage(local, T0);
    appendMessage(server);
    markMessagesRead('c', ['s1'], 'peer');
    replaceLocalMessage('local:1', server);
    expect(list()[0]).toMatchObject({ id: 's1', is_read: true, send_status: 'read' });
  });

  it('the send reply arrives first; a later copy of the same id brings the server time', () => {
    applySentMessage(local, T0);
    replaceLocalMessage('local:1', server);
    expect(list()[0].created_at).toBe(local.created_at);
    appendMessage(server);
    expect(list()).toHaveLength(1);
    expect(list()[0].created_at).toBe(server.created_at);
  });

  it.each([
    ['without local_id, same text within 120 s merges', 120, 1],
    ['at 121 s it is a second message', 121, 2],
  ])('%s', (_n, seconds, count) => {
    appendMessage(m('local:2', 0, { text: 'same', send_status: 'pending' }));
    appendMessage(m('s2', seconds, { text: 'same' }));
    expect(list()).toHaveLength(count);
  });

  it('matches an attachment whose local copy still points at a blob URL', () => {
    const item = (url: string) => ({ kind: 'image', url, name: 'a.png', size: 9, mime: 'image/png' });
    const text = (url: string) => `[[attach]]${JSON.stringify({ v: 1, items: [item(url)] })}`;
    appendMessage(m('local:3', 0, { text: text('blob:x'), send_status: 'sending' }));
    appendMessage(m('s3', 30, { text: text('/uploads/a.png') }));
    expect(list().map((x) => x.id)).toEqual(['s3']);
  });
});

describe('batches and repeats', () => {
  // Own pending copies, their server copies (by local id and by content), repeats and a message out of order.
  const incoming = [
    m('s2', 2),
    m('srv-a', 30, { local_id: 'local:a' }),
    m('srv-b', 41, { text: 'local:b' }),
    m('s2', 2, { text: 'edited' }),
    m('s0', 0),
    m('s5', 5),
  ];
  const stored = () => [m('s1', 1), m('local:a', 29, { send_status: 'pending' }), m('local:b', 40, { send_status: 'pending' })];

  it('a sync batch ends exactly where merging its messages one by one ends', () => {
    let oneByOne: readonly ChatMessage[] = stored();
    for (const x of incoming) oneByOne = mergeIncomingMessage(oneByOne, x);
    mergeSyncMessages(stored());
    mergeSyncMessages(incoming);
    expect(list()).toEqual(dedupeMessages(oneByOne));
    expect(list().map((x) => x.id)).toEqual(['s0', 's1', 's2', 's5', 'srv-a', 'srv-b']);
  });

  it('a realtime repeat of a known message keeps the same list; appends keep order and find copies by id', () => {
    for (const x of stored()) appendMessage(x);
    appendMessage(m('s3', 3));
    const before = list();
    appendMessage(m('s3', 3));
    expect(list()).toBe(before);
    for (const x of incoming) appendMessage(x);
    expect(list().map((x) => [x.id, x.text])).toEqual([
      ['s0', 's0'], ['s1', 's1'], ['s2', 'edited'], ['s3', 's3'], ['s5', 's5'], ['srv-a', 'srv-a'], ['srv-b', 'local:b'],
    ]);
  });
});

describe('collapsing and pages', () => {
  it('collapses two unconfirmed copies into one with the later time', () => {
    const out = dedupeMessages([m('local:9', 1, { send_status: 'pending' }), m('local:9', 7, { send_status: 'pending' })]);
    expect(out).toHaveLength(1);
    expect(out[0].created_at).toBe(at(7));
  });

  it('a reload that brings nothing new keeps the same list', async () => {
    const page = { messages: [m('a', 1), m('b', 2)] };
    bridge = installFakeBridge(() => structuredClone(page));
    await loadMessages('c');
    const first = list();
    await loadMessages('c');
    expect(list()).toBe(first);
  });

  it('a server page never drops a loaded message it lacks', () => {
    const pending = m('local:5', 100, { send_status: 'pending' });
    const out = mergeServerPage([m('a', 0), pending], [m('a', 0), m('b', 50)]);
    expect(out.map((x) => x.id)).toEqual(['a', 'b', 'local:5']);
  });

  it('a message hidden on this device never comes back', () => {
    hideMessageLocally('gone');
    appendMessage(m('gone', 1));
    expect(list()).toEqual([]);
  });

  it('merges 1,000 pushes into a chat of 10,000 messages without duplicates', () => {
    const base = Array.from({ length: 10_000 }, (_, i) => m(`h${i}`, i));
    const out = dedupeMessages([...base, ...base.slice(0, 500), ...Array.from({ length: 500 }, (_, i) => m(`n${i}`, 20_000 + i))]);
    expect(out).toHaveLength(10_500);
  });
});

describe('loading', () => {
  it('offline: merges only the cached page and never asks the server', async () => {
    bridge = installFakeBridge((cmd) => (cmd === 'get_local_messages' ? { messages: [m('cached', 1)], offline: true } : null));
    const online = Object.getOwnPropertyDescriptor(Navigator.prototype, 'onLine')!;
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false });
    try {
      await loadMessages('c');
    } finally {
      Object.defineProperty(navigator, 'onLine', online);
      delete (navigator as { onLine?: boolean }).onLine;
    }
    expect(list().map((x) => x.id)).toEqual(['cached']);
    expect(bridge.commands().map((c) => c.cmd)).toEqual(['get_local_messages']);
  });

  it.each([
    ['a network failure ends normally', net, false],
    ['a server error reaches the caller', { kind: 'api', status: 403, message: 'нет доступа' }, true],
  ])('%s, after the cached page is shown', async (_n, failure, rejects) => {
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'get_local_messages') return { messages: [m('cached', 1)] };
      throw failure;
    });
    const run = loadMessages('c');
    if (rejects) await expect(run).rejects.toBe(failure);
    else await run;
    expect(list().map((x) => x.id)).toEqual(['cached']);
  });

  // The chat held o1, o2 and an own message still sending when its newest page was asked for; n59 comes by the
  // socket while the page is on its way, so it cannot bridge a gap.
  const peerAt = (id: string, s: number) => m(id, s, { sender_id: 'peer' });
  const page = (from: number, n: number) => Array.from({ length: n }, (_, i) => peerAt(`n${from + i}`, 100 + from + i));
  it.each([
    ['a full page that reaches what was loaded keeps the older pages', [peerAt('o2', 2), ...page(0, 49)], 'o1', 53],
    ['a full page past a gap: the list starts at it, the own message stays', page(10, 50), 'n10', 51],
  ])('%s', async (_n, answer, first, count) => {
    mergeSyncMessages([peerAt('o1', 1), peerAt('o2', 2), m('local:s', 1000, { send_status: 'sending' })]);
    const loaded = list();
    bridge = installFakeBridge((cmd) => {
      if (cmd !== 'list_messages') return { messages: [] };
      appendMessage(peerAt('n59', 159));
      return { messages: answer };
    });
    await loadMessages('c', loaded);
    const ids = list().map((x) => x.id);
    expect([ids[0], ids.length, ids.at(-2), ids.at(-1)]).toEqual([first, count, 'n59', 'local:s']);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('paging back past messages of one millisecond skips none of them', async () => {
    // The server's history, paged as it pages: before a message id, or before a time.
    const history = [m('a0', 0), m('a1', 1), m('a2', 1), ...Array.from({ length: 49 }, (_, i) => m(`b${String(i).padStart(2, '0')}`, 2 + i))];
    bridge = installFakeBridge((cmd, args) => {
      if (cmd !== 'list_messages') return { messages: [] };
      const at = history.findIndex((x) => x.id === args.before);
      const older = typeof args.before !== 'string' ? history : at >= 0 ? history.slice(0, at) : history.filter((x) => (x.created_at ?? '') < String(args.before));
      return { messages: older.slice(-50) };
    });
    await loadMessages('c');
    expect(list()[0].id).toBe('a2');
    await loadOlderMessages('c', list()[0].created_at ?? '');
    expect(list().map((x) => x.id)).toEqual(history.map((x) => x.id));
  });

  it('ensureMessageInChat walks back pages and gives up after 48', async () => {
    let calls = 0;
    bridge = installFakeBridge((cmd, args) => {
      if (cmd !== 'list_messages') return { messages: [] };
      calls += 1;
      const oldest = list().find((x) => x.id === args.before);
      const before = oldest ? Date.parse(oldest.created_at ?? '') : T0 + 1e9;
      return { messages: Array.from({ length: 50 }, (_, i) => m(`p${before}-${i}`, (before - T0) / 1000 - 50 + i)) };
    });
    expect(await ensureMessageInChat('c', 'never')).toBe(false);
    expect(calls).toBe(48);
  });
});

describe('receipts and removal', () => {
  it('counts a view only for readers other than the sender; removes by id or local id anywhere', () => {
    appendMessage(m('a', 1, { sender_id: 'u2' }));
    appendMessage(m('b', 2, { sender_id: 'me', local_id: 'local:b' }));
    markMessagesRead('c', ['a', 'b'], 'me');
    expect(list().map((x) => [x.send_status, x.views_count])).toEqual([['read', 1], ['read', undefined]]);
    removeMessage('', 'local:b');
    expect(list().map((x) => x.id)).toEqual(['a']);
  });
});
