// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const host = vi.hoisted(() => ({
  send: vi.fn(),
  enqueue: vi.fn(),
  remove: vi.fn(),
  flush: vi.fn(),
  list: vi.fn(),
}));
vi.mock('../api/api', async (original) => {
  const real = (await original<typeof import('../api/api')>()).api;
  return {
    api: {
      ...real,
      sendMessage: host.send,
      enqueueOutbox: host.enqueue,
      removeOutboxItem: host.remove,
      flushOutbox: host.flush,
      listOutbox: host.list,
    },
  };
});

import type { ChatMessage } from '../model/types';
import { applySentMessage, appendMessage, messagesByChat, resetMessages } from './messages';
import { flushOutboxQueue, hydrateOutboxMessages, sendMessageWithOutbox } from './outbox';
import { runResets } from '../session/resets';

const shown = () => get(messagesByChat).c ?? [];
const send = (onLocal: ((m: ChatMessage) => void) | undefined = applySentMessage) =>
  sendMessageWithOutbox('c', 'привет', 'me', null, onLocal);
const statuses = () => shown().map((m) => m.send_status);

beforeEach(() => {
  resetMessages();
  for (const fn of Object.values(host)) fn.mockReset();
  host.remove.mockResolvedValue(null);
  host.enqueue.mockResolvedValue(null);
  host.list.mockResolvedValue([]);
});
afterEach(async () => {
  await runResets('sign-out', () => undefined);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('sending', () => {
  it('the first send carries the local id; the confirmed message keeps it', async () => {
    host.send.mockImplementation(async (_c, text, _r, localId) => ({
      kind: 'message',
      message: { id: 's1', chat_id: 'c', sender_id: 'me', text, local_id: localId },
    }));
    const sent = await send();
    const localId = host.send.mock.calls[0][3] as string;
    expect(localId).toMatch(/^local:[0-9a-f-]{36}$/);
    expect(sent).toMatchObject({ id: 's1', local_id: localId, send_status: 'sent' });
    expect(shown().map((m) => m.id)).toEqual(['s1']);
    expect(host.remove).toHaveBeenCalledWith(localId);
  });

  it('network down: "sending" then "pending", queued once with its local id and time', async () => {
    const seen: string[] = [];
    host.send.mockImplementation(async () => {
      seen.push(...statuses().map(String));
      throw { kind: 'network', message: 'error sending request' };
    });
    const pending = await send();
    expect(seen).toEqual(['sending']);
    expect(statuses()).toEqual(['pending']);
    expect(host.enqueue).toHaveBeenCalledTimes(1);
    expect(host.enqueue.mock.calls[0][0]).toMatchObject({ localId: pending?.id, chatId: 'c', createdAt: pending?.created_at });
  });

  it('a send the server took but the host could not store is shown as sent and never queued', async () => {
    host.send.mockRejectedValue({ kind: 'cache', message: 'database is locked' });
    const result = await send();
    expect(result?.send_status).toBe('sent');
    expect(statuses()).toEqual(['sent']);
    expect(host.enqueue).not.toHaveBeenCalled();
    // Its realtime copy then replaces it in place.
    appendMessage({ id: 's9', chat_id: 'c', sender_id: 'me', text: 'привет', local_id: result!.id, created_at: new Date().toISOString() });
    expect(shown().map((m) => m.id)).toEqual(['s9']);
  });

  it('a server refusal removes it and reaches the caller', async () => {
    const failure = { kind: 'api', status: 403, message: 'forbidden' };
    host.send.mockRejectedValue(failure);
    await expect(send()).rejects.toBe(failure);
    expect(shown()).toEqual([]);
    expect(host.enqueue).not.toHaveBeenCalled();
  });

  it('an acknowledgement without a message keeps the local copy as sent until its realtime copy takes its place', async () => {
    host.send.mockResolvedValue({ kind: 'acknowledged' });
    const sent = await send();
    expect(sent.send_status).toBe('sent');
    expect(statuses()).toEqual(['sent']);
    expect(host.remove).toHaveBeenCalledWith(sent.id);
    appendMessage({ id: 's7', chat_id: 'c', sender_id: 'me', text: 'привет', local_id: sent.id, created_at: new Date().toISOString() });
    expect(shown().map((m) => m.id)).toEqual(['s7']);
  });

  it('without a callback, a network failure still shows the pending message', async () => {
    host.send.mockRejectedValue({ kind: 'network', message: 'timed out' });
    await send(undefined as never);
    expect(statuses()).toEqual(['pending']);
  });
});

describe('retries', () => {
  it('a send that met a gateway error stays pending and goes out by itself once the server answers again', async () => {
    vi.useFakeTimers();
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    host.send.mockRejectedValue({ kind: 'api', status: 503, message: 'Service Unavailable' });
    const pending = await send();
    expect(statuses()).toEqual(['pending']);
    const queued = [{ local_id: pending.id, chat_id: 'c', text: 'привет', status: 'pending' }];
    host.list.mockResolvedValue(queued);
    host.flush.mockRejectedValueOnce({ kind: 'network', message: 'timed out' });
    host.flush.mockResolvedValueOnce({ sent: [], failed: 1 });
    await vi.advanceTimersByTimeAsync(2_000);
    expect(host.flush).toHaveBeenCalledTimes(1);
    // The second pause is twice the first.
    await vi.advanceTimersByTimeAsync(3_900);
    expect(host.flush).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(100);
    expect(host.flush).toHaveBeenCalledTimes(2);
    expect(statuses()).toEqual(['pending']);

    // The server is back; its reply and the realtime copy of the same message leave one message.
    const server = { id: 's1', chat_id: 'c', sender_id: 'me', text: 'привет', created_at: new Date().toISOString() };
    host.flush.mockResolvedValueOnce({ sent: [{ local_id: pending.id, message: server }], failed: 0 });
    host.list.mockResolvedValue([]);
    await vi.advanceTimersByTimeAsync(8_000);
    expect(host.flush).toHaveBeenCalledTimes(3);
    appendMessage({ ...server, local_id: pending.id });
    expect(shown().map((m) => [m.id, m.send_status])).toEqual([['s1', 'sent']]);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(host.flush).toHaveBeenCalledTimes(3);
  });

  it('a row the server refused is not retried on a timer', async () => {
    vi.useFakeTimers();
    host.flush.mockResolvedValue({ sent: [], failed: 1 });
    host.list.mockResolvedValue([{ local_id: 'local:x', chat_id: 'c', text: 'x', status: 'failed' }]);
    await flushOutboxQueue();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(host.flush).toHaveBeenCalledTimes(1);
  });
});

describe('flush and hydration', () => {
  it('a flush confirms both queued messages; an entry without a message changes nothing', async () => {
    host.list.mockResolvedValue([
      { local_id: 'local:a', chat_id: 'c', text: 'a', status: 'pending' },
      { local_id: 'local:b', chat_id: 'c', text: 'b', status: 'failed' },
    ]);
    await hydrateOutboxMessages('me');
    expect(statuses()).toEqual(['pending', 'failed']);
    host.flush.mockResolvedValue({
      sent: [
        { local_id: 'local:a', message: { id: 's-a', chat_id: 'c', sender_id: 'me', text: 'a' } },
        { local_id: 'local:b' },
      ],
      failed: 1,
    });
    await flushOutboxQueue();
    expect(shown().map((m) => [m.id, m.local_id, m.send_status])).toEqual([
      ['s-a', 'local:a', 'sent'],
      ['local:b', 'local:b', 'failed'],
    ]);
  });
});
