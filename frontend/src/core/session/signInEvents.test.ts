// @vitest-environment jsdom
// What happens on the server while a session starts reaches the page, with every domain's handlers in place.
import { get } from 'svelte/store';
import { afterEach, expect, it } from 'vitest';
import '../domains';
import { chats } from '../chats/chats';
import { messagesByChat } from '../messages/messages';
import { runResets } from './resets';
import { tryRestoreSession } from './session';
import { installFakeBridge } from '../../../testing/fakeBridge';

const ALICE = { id: 'alice', username: 'alice' };
const summary = (id: string) => ({ chat: { id, type: 'group', updated_at: '2026-01-01T00:00:00Z' } });
const old = { id: 'm-old', chat_id: 'c1', sender_id: 'bob', text: 'старое', created_at: '2026-01-01T00:00:00Z' };
const fresh = { id: 'm-new', chat_id: 'c1', sender_id: 'bob', text: 'новое', created_at: '2026-01-02T00:00:00Z' };

let bridge: ReturnType<typeof installFakeBridge>;
afterEach(async () => {
  await runResets('sign-out', () => undefined);
  bridge.uninstall();
});

it('a new chat, a message and a delete sent while the sync answer is on its way all show', async () => {
  bridge = installFakeBridge((cmd) => {
    if (cmd === 'is_authenticated') return true;
    if (cmd === 'get_local_snapshot') return { profile: ALICE, chats: [summary('c1')] };
    if (cmd === 'connect_realtime') queueMicrotask(() => bridge.emit('ws_status', 'connected'));
    if (cmd === 'full_sync') {
      // The server built this answer before the three changes it pushes now.
      bridge.emit('ws_event', { type: 'chat.created', payload: summary('c2') });
      bridge.emit('ws_event', { type: 'message.new', payload: fresh });
      bridge.emit('ws_event', { type: 'message.deleted', payload: { id: 'm-old', chat_id: 'c1' } });
      return { profile: ALICE, chats: [summary('c1')], messages: [old] };
    }
    if (cmd === 'list_outbox') return [];
    if (cmd === 'flush_outbox') return { sent: [] };
    if (cmd === 'get_chat') return summary('c1');
    return null;
  });
  expect(await tryRestoreSession()).toBe(true);
  expect(get(chats).map((s) => s.chat.id).sort()).toEqual(['c1', 'c2']);
  expect((get(messagesByChat).c1 ?? []).map((m) => m.id)).toEqual(['m-new']);
  const order = bridge.commands().map((c) => c.cmd).filter((c) => c === 'connect_realtime' || c === 'full_sync');
  expect(order).toEqual(['connect_realtime', 'full_sync']);
});
