// The chat header's call button and the voice chat strip: what each starts, joins or brings back.
import { readable } from 'svelte/store';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installCallFacade, type GroupCallPresence } from '../core/calls';
import type { ChatSummary, User } from '../core/model';
import { callFromHeader, enterActiveCall, type ChatCallPlace } from './chatCalls';

let uninstall: (() => void) | null = null;
afterEach(() => {
  uninstall?.();
  uninstall = null;
});

type Session = { id: string; state: string; chatId: string } | null;

function fakeCalls(session: Session) {
  const facade = {
    sessionStore: readable(session),
    startVoiceCall: vi.fn(async () => undefined),
    startGroupVoiceCall: vi.fn(async () => undefined),
    joinGroupCallFromPresence: vi.fn(async () => undefined),
    acceptCall: vi.fn(async () => undefined),
    restoreCall: vi.fn(),
    isActiveCallChat: (s: Session, chatId: string) => s?.chatId === chatId,
    isActiveGroupCallChat: (s: Session, chatId: string) => s?.chatId === chatId,
  };
  uninstall = installCallFacade(facade as never);
  return facade;
}

const peer = { id: 'p1', username: 'alice' } as User;
const presence = { callId: 'call-1', participantIds: ['x'], participantCount: 1 } as unknown as GroupCallPresence;

function place(over: Partial<ChatCallPlace> & { permissions?: Record<string, unknown> }): ChatCallPlace {
  const chatType = over.chatType ?? 'group';
  const summary = { chat: { id: 'c1', type: chatType } } as ChatSummary;
  return {
    chatId: 'c1',
    chatType,
    isDirectLike: chatType === 'direct',
    summary,
    members: [],
    peer: chatType === 'direct' ? peer : undefined,
    rules: { summary, peer, isBanned: false, permissions: over.permissions ?? { start_calls: true, join_calls: true } },
    presence: null,
    showStrip: false,
    ...over,
  };
}

describe('the call button', () => {
  it.each([
    { name: 'calls the peer of a direct chat', at: { chatType: 'direct' }, want: 'startVoiceCall' },
    { name: 'joins the group call under way', at: { presence }, want: 'joinGroupCallFromPresence' },
    { name: 'starts a group call where none runs', at: {}, want: 'startGroupVoiceCall' },
  ] as const)('$name', ({ at, want }) => {
    const facade = fakeCalls(null);
    callFromHeader(place(at));
    const started = (['startVoiceCall', 'joinGroupCallFromPresence', 'startGroupVoiceCall'] as const).filter((f) => facade[f].mock.calls.length > 0);
    expect(started).toEqual([want]);
  });

  it('starts nothing where the role may neither start nor join, nor while another call runs', () => {
    const facade = fakeCalls(null);
    callFromHeader(place({ permissions: {} }));
    callFromHeader(place({ presence, permissions: {} }));
    uninstall?.();
    const busy = fakeCalls({ id: 'other', state: 'active', chatId: 'c9' });
    callFromHeader(place({ chatType: 'direct' }));
    for (const f of [facade, busy]) {
      expect(f.startVoiceCall).not.toHaveBeenCalled();
      expect(f.startGroupVoiceCall).not.toHaveBeenCalled();
      expect(f.joinGroupCallFromPresence).not.toHaveBeenCalled();
    }
  });
});

describe('going back to the call', () => {
  it.each([
    { name: 'answers the group call ringing here', session: { id: 'k', state: 'incoming', chatId: 'c1' }, want: 'acceptCall' },
    { name: 'brings back the group call running here', session: { id: 'k', state: 'active', chatId: 'c1' }, want: 'restoreCall' },
    { name: 'joins from the strip without a local presence', session: null, strip: true, want: 'joinGroupCallFromPresence' },
  ] as const)('$name', ({ session, want, ...rest }) => {
    const facade = fakeCalls(session);
    enterActiveCall(place({ showStrip: 'strip' in rest }));
    const used = (['acceptCall', 'restoreCall', 'joinGroupCallFromPresence'] as const).filter((f) => facade[f].mock.calls.length > 0);
    expect(used).toEqual([want]);
  });
});
