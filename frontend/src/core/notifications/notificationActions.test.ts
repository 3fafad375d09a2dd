// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installCallFacade, type CallSessionView } from '../calls/callFacade';
import { acceptIncomingCallOnce, handlePushOpened, handlePushReceived, handleTelecomEvent } from './notificationActions';
import { resetRoute, route } from '../session/routes';
import { installWebCommandFallback } from '../transport/webRuntime';

let session: CallSessionView | null;
const facade = {
  handleCallSignal: vi.fn(async (_type: string, p: unknown) => {
    session = { id: (p as { call_id: string }).call_id, state: 'incoming' };
  }),
  acceptCall: vi.fn(async () => {
    session = session && { ...session, state: 'connecting' };
  }),
  endCall: vi.fn(async () => undefined),
  endTelecomCall: vi.fn(async () => undefined),
  stopIncomingCallAlert: vi.fn(async () => undefined),
  ensureMicrophoneForCall: vi.fn(async () => ({ ok: true, step: 'done', reason: '' })),
  callSession: () => session,
};
let remove: () => void;
beforeEach(() => {
  session = null;
  for (const fn of Object.values(facade)) if (vi.isMockFunction(fn)) fn.mockClear();
  remove = installCallFacade(facade);
});
afterEach(() => remove());

describe('call actions from outside the page', () => {
  it('two answers of one call at once accept once', async () => {
    const p = { call_id: 'k', from_user_id: 'u' };
    await Promise.all([acceptIncomingCallOnce(p, 'notification'), acceptIncomingCallOnce(p, 'telecom')]);
    expect(facade.acceptCall).toHaveBeenCalledTimes(1);
  });

  it('an end push stops a ringing call, and the telecom echo within 4 s does not hang up again', async () => {
    session = { id: 'r', state: 'incoming' };
    await handlePushReceived({ type: 'call_end', call_id: 'r' });
    expect(facade.endTelecomCall).toHaveBeenCalledWith('r');
    await handleTelecomEvent(JSON.stringify({ action: 'end', call_id: 'r', from_user_id: 'u' }));
    expect(facade.endCall).not.toHaveBeenCalled();
  });

  it('an end push for the active call only stops the ring', async () => {
    session = { id: 'a', state: 'active' };
    await handlePushReceived({ type: 'call_end', call_id: 'a' });
    expect(facade.stopIncomingCallAlert).toHaveBeenCalledWith('a');
    expect(facade.endTelecomCall).not.toHaveBeenCalled();
  });
});

describe('tapped notifications', () => {
  afterEach(() => installWebCommandFallback(null));

  it('a message push opens its chat even when loading the chat list fails', async () => {
    resetRoute({ name: 'chats' });
    installWebCommandFallback(async () => {
      throw { kind: 'network', message: 'offline' };
    });
    await handlePushOpened('{"type":"message","chat_id":"c9","message_id":"m1"}');
    expect(get(route)).toEqual({ name: 'chat', chatId: 'c9' });
  });

  it('ignores a payload that is not JSON', async () => {
    await expect(handlePushOpened('{oops')).resolves.toBeUndefined();
  });
});
