import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../core/model';
import { createReadMarker } from './readMarker';

function setup(list: ChatMessage[], reading = { now: true }) {
  const calls: string[] = [];
  const pending: Array<{ resolve: () => void; reject: (e: unknown) => void }> = [];
  const clearUnread = vi.fn();
  const marker = createReadMarker({
    reading: () => reading.now,
    lastMessage: () => list[list.length - 1],
    currentUserId: () => 'me',
    markRead: (id) => {
      calls.push(id);
      return new Promise<void>((resolve, reject) => pending.push({ resolve, reject }));
    },
    clearUnread,
  });
  return { marker, calls, pending, clearUnread, list };
}
const msg = (id: string, sender = 'peer'): ChatMessage => ({ id, chat_id: 'c', sender_id: sender });
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('read marking', () => {
  it('three arrivals during a call give exactly one follow-up, for the newest', async () => {
    const { marker, calls, pending, list } = setup([msg('1')]);
    const first = marker.mark();
    for (const id of ['2', '3', '4']) {
      list.push(msg(id));
      void marker.mark();
    }
    pending[0].resolve();
    await settle();
    expect(calls).toEqual(['1', '4']);
    pending[1].resolve();
    await first;
    await marker.mark();
    expect(calls).toEqual(['1', '4']);
  });

  it('marks nothing when the newest message is the user own', async () => {
    const { marker, calls, clearUnread } = setup([msg('1'), msg('2', 'me')]);
    await marker.mark();
    expect(calls).toEqual([]);
    expect(clearUnread).not.toHaveBeenCalled();
  });

  it('a failed call is tried again by the next trigger; a reset marks the same message again', async () => {
    const { marker, calls, pending } = setup([msg('1')]);
    const a = marker.mark();
    pending[0].reject(new Error('offline'));
    await a;
    const b = marker.mark();
    pending[1].resolve();
    await b;
    await marker.mark();
    expect(calls).toEqual(['1', '1']);
    marker.reset();
    void marker.mark();
    expect(calls).toEqual(['1', '1', '1']);
  });

  it('marks nothing while the user is not reading, and the newest message once reading starts', async () => {
    const reading = { now: false };
    const { marker, calls, pending, clearUnread, list } = setup([msg('1')], reading);
    await marker.mark();
    list.push(msg('2'));
    await marker.mark();
    expect(calls).toEqual([]);
    expect(clearUnread).not.toHaveBeenCalled();
    reading.now = true;
    const done = marker.mark();
    pending[0].resolve();
    await done;
    expect(calls).toEqual(['2']);
  });
});
