// A one-to-one call that ends leaves the service's call record in the chat, and both sides' chat screens show it.
import { it } from 'node:test';
import { fileStack } from './harness.js';
import { findChatId, openChatByAddress, restAs, signedInPage } from './chatSession.js';

const stack = fileStack();

it('an answered call and a cancelled one show on both sides as their record', async () => {
  const demo = await restAs(stack, 'demo', 'demo12345');
  const alice = await restAs(stack, 'alice', 'alice12345');
  const directId = await findChatId(demo, (s) => s.chat.type === 'direct' && s.peer?.username === 'alice');
  const a = await signedInPage(stack, 'demo', 'demo12345');
  const b = await signedInPage(stack, 'alice', 'alice12345');
  await openChatByAddress(stack, a.page, directId);
  await openChatByAddress(stack, b.page, directId);
  const signal = (from, target, callId, type, payload = {}) =>
    from.call('POST', '/calls/signal', { target_user_id: target.user.id, call_id: callId, type, payload: { livekit: true, call_kind: 'voice', ...payload } });

  await signal(demo, alice, 'rec-answered', 'offer');
  await signal(alice, demo, 'rec-answered', 'answer');
  await signal(demo, alice, 'rec-answered', 'end', { duration_ms: 1000 });
  await a.page.locator('.call .title', { hasText: 'Исходящий звонок' }).waitFor();
  await b.page.locator('.call .title', { hasText: 'Входящий звонок' }).waitFor();

  await signal(demo, alice, 'rec-cancelled', 'offer');
  await signal(demo, alice, 'rec-cancelled', 'end');
  for (const side of [a, b]) await side.page.locator('.call .title', { hasText: 'Вызов отменён' }).waitFor();
  await a.context.close();
  await b.context.close();
});
