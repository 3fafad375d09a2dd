// @vitest-environment jsdom
// The mesh path's rules on fake peer connections and a fake host: the invite cap, who repairs a link,
// departed members, echoes, crossing offers, bad signals, and the one cleanup.
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { FakeMediaStream, FakeMediaStreamTrack } from '../../../testing/fakeConferenceRoom';
import { FakePeerConnection } from '../../../testing/fakePeerConnection';
import { clearGroupCallPresence, getGroupCallPresence, upsertGroupCallPresence } from '../../core/calls';
import { clearDevLog, deviceIdentity, devLogText, toasts } from '../../core/platform';
import { setCurrentUser } from '../../core/session';
import { micMutedByUser } from '../mediaState';
import { departedGroupMembers } from '../memories';
import { setMeshMicMuted } from '../peer/peerMedia';
import { cleanupCall, peers } from '../peer/peerState';
import { callSession, type ActiveCall } from '../session';
import { acceptGroupCall, confirmGroupCallAfterReconnect, endMeshCall, handleGroupSignal, inviteList, joinMeshGroupCall, startMeshGroupCall } from './meshCall';
import { DEAD_PEER_MS, LATE_JOIN_REPAIR_MS, LINK_START_MS, meshRepairTargets, offersTo, REPAIR_MS, scheduleMeshRepair } from './meshLinks';

const ME = { id: 'u5', username: 'me', first_name: 'Me', last_name: '' };
const user = (id: string) => ({ id, username: id, first_name: id.toUpperCase(), last_name: '' });
let bridge: ReturnType<typeof installFakeBridge>;
let chat: Record<string, unknown>;

const signals = () =>
  bridge
    .commands()
    .filter((c) => c.cmd === 'send_call_signal')
    .map((c) => ({ to: c.args.targetUserId, type: c.args.signalType, payload: c.args.payload as Record<string, unknown> }));
const group = (type: string, from: string, extra: Record<string, unknown> = {}) =>
  handleGroupSignal(type, { call_id: 'gc', from_user_id: from, group_chat_id: 'g1', group_title: 'Группа', ...extra });
const OFFER = { type: 'offer', sdp: 'v=0 remote offer' };
const session = (): ActiveCall | null => get(callSession);

beforeEach(() => {
  FakePeerConnection.reset();
  vi.stubGlobal('RTCPeerConnection', FakePeerConnection);
  vi.stubGlobal('MediaStream', FakeMediaStream);
  Object.defineProperty(window, 'isSecureContext', { configurable: true, get: () => true });
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: { getUserMedia: vi.fn(async () => new FakeMediaStream([new FakeMediaStreamTrack('audio')])), enumerateDevices: async () => [] },
  });
  chat = { chat: { id: 'g1', type: 'group', title: 'Группа' }, members: [{ user: ME, role: 'member' }] };
  bridge = installFakeBridge((cmd, args) => {
    if (cmd === 'get_chat') return chat;
    if (cmd === 'list_chat_roles') return [];
    if (cmd === 'get_webrtc_config') return { ice_servers: [] };
    if (cmd === 'get_user_profile') return user(String(args.userId ?? args.id ?? 'x'));
    return { ok: true };
  });
  setCurrentUser(ME);
  peers.cleaned = false;
  clearDevLog();
});

afterEach(() => {
  cleanupCall('test');
  peers.cleaned = false;
  departedGroupMembers.clear();
  clearGroupCallPresence('g1');
  setCurrentUser(null);
  bridge.uninstall();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('inviting', () => {
  it('twelve members invite the user and the first nine others, and the toast counts the two left out', () => {
    const members = Array.from({ length: 11 }, (_, i) => ({ user: user(`m${i}`) }));
    const invited = inviteList(ME, [{ user: ME }, ...members]);
    expect(invited.map((u) => u.id)).toEqual(['u5', 'm0', 'm1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7', 'm8']);
    expect(get(toasts).at(-1)?.message).toBe('В звонок можно позвать максимум 10 человек. Не приглашено: 2.');
  });

  it('a start sends one offer to each invitee but the user, with the group payload', async () => {
    await startMeshGroupCall(chat as never, [{ user: ME }, { user: user('u7') }, { user: user('u8') }]);
    const offers = signals().filter((s) => s.type === 'offer');
    expect(offers.map((s) => s.to).sort()).toEqual(['u7', 'u8']);
    expect(offers[0].payload).toMatchObject({ group_chat_id: 'g1', group_title: 'Группа', renegotiate: false, sdp: { type: 'offer' } });
    expect(session()).toMatchObject({ state: 'outgoing', isGroup: true, groupChatId: 'g1' });
    expect(getGroupCallPresence('g1')).toMatchObject({ participantIds: ['u5'], fromUserId: 'u5' });
  });

  it('a server ghost makes one fresh start with a new call id', async () => {
    let refusals = 1;
    bridge.uninstall();
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'get_chat') return chat;
      if (cmd === 'get_webrtc_config') return { ice_servers: [] };
      if (cmd === 'send_call_signal' && refusals-- > 0) throw new Error('409 group_call_already_active: group call already active');
      return { ok: true };
    });
    await startMeshGroupCall(chat as never, [{ user: user('u7') }]);
    const ids = signals().map((s) => bridge.commands().find((c) => c.args.payload === s.payload)?.args.callId);
    expect(new Set(ids).size).toBe(2);
    expect(session()?.id).toBe(ids.at(-1));
    expect(devLogText()).toContain('START NEW server ghost — retry mint');
  });

  it.each([
    [new DOMException('Requested device not found', 'NotFoundError'), 'Микрофон не найден. Проверьте подключение устройства.'],
    [new DOMException('Permission denied', 'NotAllowedError'), 'Не удалось открыть микрофон. Проверьте настройки конфиденциальности системы → Микрофон'],
  ])('a microphone that cannot be opened (%s) ends the start with the text the user is shown', async (failure, shown) => {
    vi.mocked(navigator.mediaDevices.getUserMedia).mockRejectedValue(failure);
    await expect(startMeshGroupCall(chat as never, [{ user: user('u7') }])).rejects.toThrow();
    expect(session()).toBeNull();
    expect(get(toasts).at(-1)?.message).toBe(shown);
    expect(signals()).toEqual([]);
  });

  it('a start without the right fails before any capture', async () => {
    chat = { ...chat, my_permissions: { start_calls: false } };
    await expect(startMeshGroupCall(chat as never, [])).rejects.toThrow('no_start_calls_permission');
    expect(navigator.mediaDevices.getUserMedia).not.toHaveBeenCalled();
  });
});

describe('repairing the mesh', () => {
  it.each([
    ['u2', 'u3', true],
    ['u3', 'u2', false],
    ['', 'u2', true],
    ['u2', 'u2', true],
  ])('%s offers to %s: %s', (local, other, expected) => expect(offersTo(local, other)).toBe(expected));

  it('targets only higher ids that need a link, never pseudo-users or departed members', () => {
    departedGroupMembers.mark('gc', 'u8');
    expect(meshRepairTargets('u5', 'gc', [' u7 ', 'u3', 'chat:g1', 'u8', 'u5', 'u9', 'u7'], (id) => id !== 'u9')).toEqual(['u7']);
  });

  it('a repair is debounced per call and reason: 350 ms, 900 ms after a late join', async () => {
    vi.useFakeTimers();
    callSession.set({ id: 'gc', peer: user('u2'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: false, isGroup: true, groupChatId: 'g1' });
    upsertGroupCallPresence({ chatId: 'g1', callId: 'gc', participantIds: ['u5', 'u7'] });
    scheduleMeshRepair('g1', 'gc', ['u7'], 'presence');
    await vi.advanceTimersByTimeAsync(REPAIR_MS - 50);
    scheduleMeshRepair('g1', 'gc', ['u7'], 'presence');
    scheduleMeshRepair('g1', 'gc', ['u7'], 'late_join');
    await vi.advanceTimersByTimeAsync(REPAIR_MS);
    expect(signals().filter((s) => s.type === 'offer')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(LATE_JOIN_REPAIR_MS);
    // The late-join repair finds a link already being made and leaves it be.
    expect(FakePeerConnection.created).toHaveLength(1);
  });
});

describe('incoming group signals', () => {
  it('an offer rings with the sender as the peer; accepting answers it and tells the others', async () => {
    await group('call.ice', 'u2', { candidate: { candidate: 'candidate:1 1 udp 1 127.0.0.1 9 typ host', sdpMid: '0', sdpMLineIndex: 0 } });
    await group('call.offer', 'u2', { sdp: OFFER, participant_ids: ['u2', 'u5', 'u3'] });
    expect(session()).toMatchObject({ id: 'gc', state: 'incoming', isGroup: true, peer: { id: 'u2' } });
    const [pc] = FakePeerConnection.created;
    expect(pc.remoteDescription).toEqual(OFFER);
    expect(pc.candidates).toHaveLength(1);
    callSession.update((s) => (s ? { ...s, participants: [...(s.participants ?? []), user('u3')] } : s));
    await acceptGroupCall();
    expect(session()?.state).toBe('active');
    expect(signals().map((s) => [s.type, s.to])).toEqual([
      ['answer', 'u2'],
      ['group_join', 'u3'],
    ]);
  });

  it('an offer that crosses this side\'s own offer rolls it back and answers', async () => {
    callSession.set({ id: 'gc', peer: user('u2'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true, isGroup: true, groupChatId: 'g1', participants: [ME] });
    peers.cleaned = false;
    await group('call.group_join', 'u7');
    const [pc] = FakePeerConnection.created;
    expect(pc.signalingState).toBe('have-local-offer');
    await group('call.offer', 'u7', { sdp: OFFER, renegotiate: true });
    expect(pc.signalingState).toBe('stable');
    expect(signals().at(-1)).toMatchObject({ type: 'answer', to: 'u7', payload: { renegotiate: true } });
  });

  it('a link that never starts, answered or offered here, is made again by the higher id only, with a fresh group_join', async () => {
    vi.useFakeTimers();
    const active = () => callSession.set({ id: 'gc', peer: user('u2'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: false, isGroup: true, groupChatId: 'g1', participants: [ME] });
    active();
    peers.cleaned = false;
    // u2 is the lower id: its offer is answered here, and the link stays "new".
    await group('call.offer', 'u2', { sdp: OFFER, renegotiate: true });
    const [stuck] = FakePeerConnection.created;
    await vi.advanceTimersByTimeAsync(LINK_START_MS - 1);
    expect(stuck.closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(stuck.closed).toBe(true);
    expect(signals().at(-1)).toMatchObject({ type: 'group_join', to: 'u2' });
    expect(devLogText()).toContain('group link never started');

    // A link that started connecting is left to the connection's own rules, and a higher id asks nothing.
    await group('call.offer', 'u2', { sdp: OFFER, renegotiate: true });
    FakePeerConnection.created.at(-1)?.moveTo('connecting');
    await group('call.offer', 'u9', { sdp: OFFER, renegotiate: true });
    const sent = signals().length;
    await vi.advanceTimersByTimeAsync(LINK_START_MS);
    expect(FakePeerConnection.created.slice(1).map((pc) => pc.closed)).toEqual([false, false]);
    expect(signals()).toHaveLength(sent);

    // The lower id rejoins: this side offers, the answer comes, and the link stays "new" all the same.
    await group('call.group_join', 'u3');
    const offered = FakePeerConnection.created.at(-1);
    await group('call.answer', 'u3', { sdp: { type: 'answer', sdp: 'v=0 remote answer' } });
    await vi.advanceTimersByTimeAsync(LINK_START_MS);
    expect(offered?.closed).toBe(true);
    expect(signals().at(-1)).toMatchObject({ type: 'group_join', to: 'u3' });
  });

  it('a link that fails while both stay in the call is offered again by the lower id; the higher id asks for it once the link is dead', async () => {
    vi.useFakeTimers();
    callSession.set({ id: 'gc', peer: user('u2'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: false, isGroup: true, groupChatId: 'g1', participants: [ME] });
    await group('call.offer', 'u2', { sdp: OFFER, renegotiate: true });
    await group('call.group_join', 'u7');
    await group('call.answer', 'u7', { sdp: { type: 'answer', sdp: 'v=0 remote answer' } });
    const [toLower, toHigher] = FakePeerConnection.created;
    const offersTo7 = () => signals().filter((s) => s.type === 'offer' && s.to === 'u7').length;
    const sent = offersTo7();
    // No presence event comes: the server still lists both.
    toHigher.moveTo('failed');
    await vi.advanceTimersByTimeAsync(0);
    expect(offersTo7()).toBe(sent + 1);
    expect(signals().at(-1)).toMatchObject({ type: 'offer', to: 'u7', payload: { renegotiate: true } });
    toLower.moveTo('failed');
    await vi.advanceTimersByTimeAsync(0);
    expect(signals().filter((s) => s.to === 'u2' && s.type !== 'answer')).toEqual([]);
    await vi.advanceTimersByTimeAsync(DEAD_PEER_MS);
    expect(toLower.closed).toBe(true);
    expect(signals().at(-1)).toMatchObject({ type: 'group_join', to: 'u2' });

    // A member that left is not asked.
    await group('call.offer', 'u2', { sdp: OFFER, renegotiate: true });
    departedGroupMembers.mark('gc', 'u2');
    const count = signals().length;
    FakePeerConnection.created.at(-1)?.moveTo('failed');
    await vi.advanceTimersByTimeAsync(DEAD_PEER_MS);
    expect(signals()).toHaveLength(count);
  });

  it('an offer the browser refuses for its m-lines is made again on a new connection', async () => {
    callSession.set({ id: 'gc', peer: user('u2'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true, isGroup: true, groupChatId: 'g1', participants: [ME] });
    const refuse = vi
      .spyOn(FakePeerConnection.prototype, 'setLocalDescription')
      .mockRejectedValueOnce(new Error("Failed to set local offer sdp: The order of m-lines in subsequent offer doesn't match order from previous offer"));
    await group('call.group_join', 'u7');
    refuse.mockRestore();
    expect(FakePeerConnection.created.map((pc) => pc.closed)).toEqual([true, false]);
    expect(signals().filter((s) => s.type === 'offer')).toHaveLength(1);
    expect(devLogText()).toContain('group offer m-line FAIL — reset peer');
  });

  it('a member that declines is dropped but not marked departed; one that leaves is, and its late offers are ignored', async () => {
    callSession.set({ id: 'gc', peer: user('u2'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true, isGroup: true, groupChatId: 'g1', participants: [ME] });
    await group('call.reject', 'u7');
    expect(departedGroupMembers.has('gc', 'u7')).toBe(false);
    await group('call.group_leave', 'u8');
    expect(departedGroupMembers.has('gc', 'u8')).toBe(true);
    expect(session()?.state).toBe('active');
    expect(devLogText()).toContain('group call empty after peer left — staying alone');
    callSession.set(null);
    await group('call.offer', 'u8', { sdp: OFFER });
    expect(session()).toBeNull();
    expect(devLogText()).toContain('group signal ignored for departed participant');
  });

  it.each([
    ['an echo of this install', (): Record<string, unknown> => ({ from_device_id: deviceIdentity().clientDeviceId }), 'group signal echo ignored'],
    ['an offer without sdp', (): Record<string, unknown> => ({}), 'group offer without sdp ignored'],
    ['an offer from nobody', (): Record<string, unknown> => ({ from_user_id: '' }), 'group signal without sender ignored'],
  ])('%s is taken and ignored', async (_name, extra, logged) => {
    const payload = extra();
    expect(await group('call.offer', 'u2', payload)).toBe(true);
    expect(session()).toBeNull();
    expect(devLogText()).toContain(logged);
  });

  it('the caller leaving while it still rings dismisses the ring', async () => {
    await group('call.offer', 'u2', { sdp: OFFER });
    await group('call.group_leave', 'u2');
    expect(session()).toBeNull();
    expect(devLogText()).toContain('group caller left while incoming — dismiss ring');
  });

  it.each([
    ['another call runs', 'end', () => callSession.set({ id: 'other', peer: user('u9'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true })],
    ['the user may not join', 'end', () => (chat = { ...chat, my_permissions: { join_calls: false } })],
    ['the user left this call', 'group_leave', () => departedGroupMembers.mark('gc', ME.id)],
  ] as const)('an offer while %s is answered with "%s" of the offer\'s own kind', async (_name, reply, setup) => {
    setup();
    const before = session();
    await group('call.offer', 'u2', { sdp: OFFER, call_kind: 'video' });
    expect(signals().at(-1)).toMatchObject({ type: reply, to: 'u2', payload: { call_kind: 'video', group_chat_id: 'g1', group_title: 'Группа' } });
    expect(session()).toBe(before);
  });
});

describe('joining a running call', () => {
  const MINUTE_AGO = Date.now() - 60_000;
  it.each([
    ['counts from the call\'s start the server reports', MINUTE_AGO, MINUTE_AGO],
    ['counts from the join when no start is known', undefined, 'now'],
  ] as const)('the joiner\'s timer %s', async (_name, startedAtMs, expected) => {
    chat = {
      ...chat,
      chat: { ...(chat.chat as object), active_group_call: { call_id: 'gc', active: true, participant_ids: ['u7', 'u8'], host_user_id: 'u7', started_at_ms: startedAtMs } },
    };
    const before = Date.now();
    await joinMeshGroupCall('g1');
    expect(signals().filter((s) => s.type === 'group_join').map((s) => s.to).sort()).toEqual(['u7', 'u8']);
    const startedAt = session()?.startedAt ?? NaN;
    if (expected === 'now') expect(startedAt).toBeGreaterThanOrEqual(before);
    else expect(startedAt).toBe(expected);
  });
});

describe('back after a realtime gap', () => {
  const running = (ids: string[]) => ({ call_id: 'gc', active: true, participant_ids: ids, host_user_id: 'u2' });
  it.each([
    ['still lists this member', 'active', running(['u2', 'u5']), true],
    ['took this member out', 'active', running(['u2']), false],
    ['ended the call', 'active', { call_id: 'gc', active: false }, false],
    ['runs another call', 'active', { ...running(['u5']), call_id: 'other' }, false],
    ['still runs the ringing call', 'incoming', running(['u2']), true],
    ['ended the ringing call', 'incoming', undefined, false],
  ] as const)('a server that %s: the call here goes on = %s', async (_name, state, call, stays) => {
    chat = { ...chat, chat: { ...(chat.chat as object), active_group_call: call } };
    callSession.set({ id: 'gc', peer: user('u2'), kind: 'voice', state, muted: false, speaker: true, localInitiated: false, isGroup: true, groupChatId: 'g1', participants: [ME] });
    await confirmGroupCallAfterReconnect();
    const joins = signals().filter((s) => s.type === 'group_join');
    // A member in the call tells the server it never left, as its join did; a ringing one is in nothing yet.
    expect(joins.map((s) => s.to)).toEqual(state === 'active' ? ['u5'] : []);
    expect(session()?.id ?? null).toBe(stays ? 'gc' : null);
  });
});

describe('leaving and cleaning up', () => {
  it('leaving tells every linked member with the duration and keeps the presence of those still connected', async () => {
    callSession.set({ id: 'gc', peer: user('chat:g1'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true, isGroup: true, groupChatId: 'g1', startedAt: Date.now() - 5000 });
    await group('call.group_join', 'u7');
    FakePeerConnection.created[0].connectionState = 'connected';
    await endMeshCall();
    const leave = signals().find((s) => s.type === 'group_leave');
    expect(leave?.to).toBe('u7');
    expect(Number(leave?.payload.duration_ms)).toBeGreaterThanOrEqual(5000);
    expect(getGroupCallPresence('g1')).toMatchObject({ participantIds: ['u7'], fromUserId: 'u5' });
    expect(session()).toBeNull();
    expect(FakePeerConnection.created[0].closed).toBe(true);
  });

  it('the cleanup forgets this call\'s mute map and runs once', async () => {
    callSession.set({ id: 'gc', peer: user('u2'), kind: 'voice', state: 'active', muted: false, speaker: true, localInitiated: true, isGroup: true, groupChatId: 'g1' });
    setMeshMicMuted(true);
    expect(get(micMutedByUser)).toMatchObject({ u5: true });
    cleanupCall('first');
    expect(get(micMutedByUser)).toEqual({});
    cleanupCall('second');
    expect(devLogText()).toContain('cleanupCall SKIP');
  });
});
