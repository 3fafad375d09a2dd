// @vitest-environment jsdom
// The facade's routing table and the signal route against fake path modules: which path each
// operation and each incoming signal reaches, and the answered-elsewhere and presence rules.
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { clearGroupCallPresence, getGroupCallPresence, upsertGroupCallPresence } from '../../core/calls';
import { deviceIdentity } from '../../core/platform';
import { answeredElsewhereCalls } from '../memories';
import { peers, type MemberLink } from '../peer/peerState';
import { callSession, conferencePaths, PREVIEW_CALL_ID, type ActiveCall } from '../session';
import { applyVolumes as applyConferenceVolumes } from '../conference/roomMedia';
import {
  acceptCall,
  applyCallOutputDevice,
  applyCallVolumes,
  endCall,
  rejectCall,
  setMicMuted,
  startGroupVoiceCall,
  startScreenShare,
  switchCameraDevice,
  switchMicrophoneDevice,
  toggleCamera,
  toggleMic,
  toggleScreenShare,
} from './facade';
import { routeFlags } from './routeFlags';
import { handleCallAcceptedOnAnotherDevice, handleCallSignal } from './signalRoute';

const path = vi.hoisted(() => {
  const names = [
    'acceptLiveKitCall', 'endConferenceCall', 'rejectConferenceCall', 'setLiveKitMicMuted', 'startConferenceScreenShare', 'startLiveKitVoiceCall',
    'stopConferenceScreenShare', 'switchConferenceCamera', 'switchConferenceMicrophone', 'toggleConferenceCamera', 'toggleLiveKitMic', 'handleConferenceSignal',
    'acceptHostedCall', 'endHostedCall', 'hostedCameraOn', 'rejectHostedCall', 'setHostedMuted', 'startHostedCall', 'startHostedGroupCall',
    'toggleHostedMute', 'toggleHostedScreenShare', 'handleHostedSignal',
    'acceptGroupCall', 'endMeshCall', 'joinMeshGroupCall', 'rejectMeshCall', 'startMeshGroupCall',
    'acceptDirectCall', 'endDirectCall', 'rejectDirectCall', 'startDirectScreenShare', 'handleDirectSignal', 'isDirectSession',
    'setMeshMicMuted', 'startMeshScreenShare', 'stopMeshScreenShare', 'toggleMeshCamera', 'switchMeshCamera', 'switchMeshMicrophone',
    'applyPeerVolumes', 'applyPeerOutputDevice',
    'acceptPreviewCall', 'endPreviewCall', 'setPreviewMuted', 'togglePreviewCamera', 'togglePreviewScreen',
    'scheduleMeshRepair', 'cleanupCall',
  ] as const;
  type Fn = (...args: unknown[]) => unknown;
  return Object.fromEntries(names.map((n) => [n, vi.fn<Fn>(async () => false)])) as Record<(typeof names)[number], Mock<Fn>>;
});

vi.mock('../conference', () => ({ ...path, conferenceErrorText: String, CALL_ABORTED: 'call_aborted' }));
vi.mock('../conference/roomMedia', () => ({ applyVolumes: vi.fn() }));
vi.mock('../hosted/hostedCall', () => path);
vi.mock('../mesh/meshCall', () => path);
vi.mock('../mesh/meshLinks', () => path);
vi.mock('../direct/directCall', () => ({ ...path, isDirectSession: (s: unknown) => path.isDirectSession(s) === true }));
vi.mock('../peer/peerMedia', () => path);
vi.mock('../preview/previewCall', () => ({ ...path, isPreviewCallSession: (s: { id?: string } | null) => s?.id === 'preview-call' }));
vi.mock('../peer/peerState', async (original) => ({ ...(await original<object>()), cleanupCall: path.cleanupCall }));

const PEER = { id: 'u2', username: 'bob', first_name: 'Bob', last_name: 'B' };
const call = (patch: Partial<ActiveCall> = {}): ActiveCall => ({
  id: 'c1', peer: PEER, kind: 'voice', state: 'incoming', muted: false, speaker: true, localInitiated: false, ...patch,
});

let bridge: ReturnType<typeof installFakeBridge>;
let chatReply: unknown = null;

beforeEach(() => {
  for (const fn of Object.values(path)) fn.mockReset().mockResolvedValue(false);
  routeFlags.provider = 'legacy';
  routeFlags.conferenceAvailable = false;
  conferencePaths.conferenceCallActive = false;
  conferencePaths.hostedConferenceActive = false;
  chatReply = null;
  bridge = installFakeBridge((cmd) => (cmd === 'get_chat' ? chatReply : null));
});

afterEach(() => {
  callSession.set(null);
  peers.members.clear();
  answeredElsewhereCalls.clear();
  clearGroupCallPresence('g1');
  bridge.uninstall();
});

type Setup = () => void;
const owners: Record<string, Setup> = {
  preview: () => callSession.set(call({ id: PREVIEW_CALL_ID, state: 'active' })),
  hosted: () => {
    conferencePaths.hostedConferenceActive = true;
    callSession.set(call());
  },
  group: () => callSession.set(call({ isGroup: true, groupChatId: 'g1' })),
  conference: () => {
    conferencePaths.conferenceCallActive = true;
    callSession.set(call());
  },
  direct: () => {
    path.isDirectSession.mockReturnValue(true);
    callSession.set(call());
  },
  none: () => callSession.set(call()),
};

describe('routing of the session operations', () => {
  const table: [string, () => Promise<unknown>, Record<string, keyof typeof path | 'fails' | 'nothing'>][] = [
    ['acceptCall', acceptCall, { preview: 'acceptPreviewCall', hosted: 'acceptHostedCall', group: 'acceptGroupCall', conference: 'acceptLiveKitCall', direct: 'acceptDirectCall', none: 'fails' }],
    ['rejectCall', rejectCall, { preview: 'endPreviewCall', hosted: 'rejectHostedCall', group: 'rejectMeshCall', conference: 'rejectConferenceCall', direct: 'rejectDirectCall', none: 'fails' }],
    ['endCall', endCall, { preview: 'endPreviewCall', hosted: 'endHostedCall', group: 'endMeshCall', conference: 'endConferenceCall', direct: 'endDirectCall', none: 'fails' }],
    ['toggleMic', toggleMic, { preview: 'setPreviewMuted', hosted: 'toggleHostedMute', group: 'setMeshMicMuted', conference: 'toggleLiveKitMic', direct: 'setMeshMicMuted', none: 'fails' }],
    ['setMicMuted', () => setMicMuted(true), { preview: 'setPreviewMuted', hosted: 'setHostedMuted', group: 'setMeshMicMuted', conference: 'setLiveKitMicMuted', direct: 'setMeshMicMuted', none: 'nothing' }],
    ['startScreenShare', () => startScreenShare({ screenShareQuality: '720' }), { preview: 'togglePreviewScreen', hosted: 'toggleHostedScreenShare', group: 'startMeshScreenShare', conference: 'startConferenceScreenShare', direct: 'startDirectScreenShare', none: 'nothing' }],
    ['toggleScreenShare', toggleScreenShare, { preview: 'togglePreviewScreen', hosted: 'toggleHostedScreenShare', group: 'stopMeshScreenShare', conference: 'stopConferenceScreenShare', direct: 'stopMeshScreenShare', none: 'nothing' }],
    ['toggleCamera', toggleCamera, { preview: 'togglePreviewCamera', hosted: 'hostedCameraOn', group: 'toggleMeshCamera', conference: 'toggleConferenceCamera', direct: 'toggleMeshCamera', none: 'nothing' }],
  ];
  for (const [name, run, row] of table) {
    for (const [owner, target] of Object.entries(row)) {
      it(`${name} of a ${owner} session → ${target}`, async () => {
        owners[owner]();
        if (target === 'fails') {
          await expect(run()).rejects.toThrow('call_provider_unavailable');
        } else {
          await run();
          if (target !== 'nothing') expect(path[target]).toHaveBeenCalledOnce();
        }
        const reached = Object.entries(path).filter(([n, fn]) => fn.mock.calls.length > 0 && n !== 'isDirectSession' && n !== target);
        expect(reached.map(([n]) => n)).toEqual([]);
      });
    }
  }

  it('a direct session stays on the direct connection once a conference server is known', async () => {
    owners.direct();
    routeFlags.conferenceAvailable = true;
    await toggleMic();
    await endCall();
    expect([path.setMeshMicMuted.mock.calls, path.endDirectCall.mock.calls.length]).toEqual([[[true]], 1]);
    expect(path.toggleLiveKitMic).not.toHaveBeenCalled();
  });

  it.each([
    ['switchMicrophoneDevice', () => switchMicrophoneDevice('mic-2'), 'switchMeshMicrophone', ['mic-2']],
    ['switchCameraDevice', () => switchCameraDevice('cam-2'), 'switchMeshCamera', ['cam-2']],
    ['applyCallVolumes', async () => applyCallVolumes(), 'applyPeerVolumes', []],
    ['applyCallOutputDevice', applyCallOutputDevice, 'applyPeerOutputDevice', []],
  ] as const)('%s of a direct session reaches the direct connection, also once a conference server is known', async (_name, run, target, args) => {
    owners.direct();
    routeFlags.conferenceAvailable = true;
    await run();
    expect(path[target].mock.calls).toEqual([args]);
    const reached = Object.entries(path).filter(([n, fn]) => fn.mock.calls.length > 0 && n !== 'isDirectSession' && n !== target);
    expect(reached.map(([n]) => n)).toEqual([]);
    expect(applyConferenceVolumes).not.toHaveBeenCalled();
  });

  it('a "jitsi" provider takes accept, reject and end of any session but not the microphone', async () => {
    routeFlags.provider = 'jitsi';
    owners.group();
    await acceptCall();
    await endCall();
    await toggleMic();
    expect([path.acceptHostedCall.mock.calls.length, path.endHostedCall.mock.calls.length, path.setMeshMicMuted.mock.calls.length]).toEqual([1, 1, 1]);
  });

  it('accepting with no conference known asks the availability once more', async () => {
    routeFlags.conferenceAvailable = null;
    bridge.uninstall();
    bridge = installFakeBridge((cmd) => (cmd === 'get_livekit_config' ? { enabled: true, url: 'ws://127.0.0.1:9/livekit' } : null));
    owners.none();
    await acceptCall();
    expect(path.acceptLiveKitCall).toHaveBeenCalledOnce();
  });
});

describe('starting a group call', () => {
  const summary = { chat: { id: 'g1', type: 'group', title: 'Группа' } };

  it('joins the chat\'s live call instead of starting a second one', async () => {
    chatReply = { chat: { id: 'g1', type: 'group', active_group_call: { call_id: 'live-1', active: true, participant_ids: ['u2'] } } };
    await startGroupVoiceCall(summary, []);
    expect(path.joinMeshGroupCall).toHaveBeenCalledWith('g1');
    expect(path.startMeshGroupCall).not.toHaveBeenCalled();
  });

  it('drops a presence without anyone in it and starts fresh', async () => {
    upsertGroupCallPresence({ chatId: 'g1', callId: 'stale', participantIds: [], participantCount: 0 });
    chatReply = new Error('offline');
    bridge.uninstall();
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'get_chat') throw new Error('offline');
      return null;
    });
    await startGroupVoiceCall(summary, []);
    expect(getGroupCallPresence('g1')).toBeUndefined();
    expect(path.startMeshGroupCall).toHaveBeenCalledOnce();
  });
});

describe('the signal route', () => {
  const owned = () =>
    Object.entries(path)
      .filter(([n, fn]) => n.startsWith('handle') && fn.mock.calls.length > 0)
      .map(([n]) => n);

  const cases: [string, string, Record<string, unknown>, Setup, string[]][] = [
    ['a hosted signal goes to the hosted path first', 'call.answer', { jitsi: true }, () => undefined, ['handleHostedSignal', 'handleDirectSignal']],
    ['a group signal skips the conference', 'call.offer', { group_chat_id: 'g1' }, () => (routeFlags.conferenceAvailable = true), ['handleDirectSignal']],
    ['a one-to-one offer with a conference server is a conference call, livekit or not', 'call.offer', {}, () => (routeFlags.conferenceAvailable = true), ['handleConferenceSignal', 'handleDirectSignal']],
    ['a one-to-one offer without a conference server takes the direct path', 'call.offer', {}, () => undefined, ['handleDirectSignal']],
    ['ice of a running conference call goes to the conference', 'call.ice', {}, () => (conferencePaths.conferenceCallActive = true), ['handleConferenceSignal', 'handleDirectSignal']],
    ['ice without a conference call goes to the direct path', 'call.ice', {}, () => (routeFlags.conferenceAvailable = true), ['handleDirectSignal']],
    ['a "jitsi" provider offers group joins to the hosted path', 'call.group_join', {}, () => (routeFlags.provider = 'jitsi'), ['handleHostedSignal', 'handleDirectSignal']],
    ['a "jitsi" provider sees every offer first', 'call.offer', {}, () => (routeFlags.provider = 'jitsi'), ['handleHostedSignal', 'handleDirectSignal']],
  ];
  for (const [name, type, payload, setup, expected] of cases) {
    it(name, async () => {
      setup();
      await handleCallSignal(type, { call_id: 'c9', from_user_id: 'u2', ...payload });
      expect(owned().sort()).toEqual([...expected].sort());
    });
  }

  it('the conference path gets the signal marked livekit, and a path that takes it ends the route', async () => {
    routeFlags.conferenceAvailable = true;
    path.handleConferenceSignal.mockResolvedValue(true);
    await handleCallSignal('call.offer', { call_id: 'c9', from_user_id: 'u2' });
    expect(path.handleConferenceSignal).toHaveBeenCalledWith('call.offer', expect.objectContaining({ livekit: true }));
    expect(path.handleDirectSignal).not.toHaveBeenCalled();
  });

  it('an offer answered on another device only stops the ring', async () => {
    answeredElsewhereCalls.mark('c9');
    await handleCallSignal('call.offer', { call_id: 'c9', from_user_id: 'u2', jitsi: true });
    expect(owned()).toEqual([]);
  });

  it('"call.local_end" is ignored once this device answered, and ends a ringing call without a signal', async () => {
    owners.group();
    callSession.set(call({ isGroup: true, state: 'active' }));
    await handleCallSignal('call.local_end', { call_id: 'c1' });
    expect(path.endMeshCall).not.toHaveBeenCalled();
    callSession.set(call({ isGroup: true, state: 'incoming' }));
    await handleCallSignal('call.local_end', { call_id: 'c1' });
    expect(path.endMeshCall).toHaveBeenCalledWith(false);
    await handleCallSignal('call.local_end', { call_id: 'other' });
    expect(path.handleDirectSignal).toHaveBeenCalledOnce();
  });
});

describe('answered on another device', () => {
  const own = () => deviceIdentity().clientDeviceId;

  it.each([
    ['this install\'s own answer', (): string => own(), 'incoming', false, false],
    ['an unknown device while this one is active', (): string => '', 'active', false, false],
    ['another device while this one is active', (): string => 'other-device', 'active', true, true],
    ['an unknown device while this one rings', (): string => '', 'incoming', true, true],
  ] as const)('%s', async (_name, device, state, acted, ended) => {
    callSession.set(call({ state, isGroup: true }));
    expect(await handleCallAcceptedOnAnotherDevice('c1', device())).toBe(acted);
    expect(path.endMeshCall.mock.calls.length > 0).toBe(ended);
    expect(answeredElsewhereCalls.has('c1')).toBe(acted);
  });

  it('"call.accepted" takes the accepting device, else the client device', async () => {
    callSession.set(call({ state: 'active', isGroup: true }));
    await handleCallSignal('call.accepted', { call_id: 'c1', client_device_id: own() });
    expect(path.endMeshCall).not.toHaveBeenCalled();
    await handleCallSignal('call.accepted', { call_id: 'c1', accepted_by_device_id: 'phone', client_device_id: own() });
    expect(path.endMeshCall).toHaveBeenCalledWith(false);
  });

  it('a ringing one-to-one call without any path is cleared through the shared cleanup', async () => {
    callSession.set(call());
    expect(await handleCallAcceptedOnAnotherDevice('c1', 'phone')).toBe(true);
    expect(path.cleanupCall).toHaveBeenCalledOnce();
  });
});

describe('group presence from the server', () => {
  const presence = (extra: Record<string, unknown>) => handleCallSignal('call.group_presence', { group_chat_id: 'g1', call_id: 'gc', ...extra });

  it('counts the ids when the count is text, never goes below zero, and schedules a repair', async () => {
    await presence({ active: true, participant_ids: ['u2', '', 7, 'u3'], participant_count: '5', host_user_id: 'u2' });
    expect(getGroupCallPresence('g1')).toMatchObject({ callId: 'gc', participantIds: ['u2', 'u3'], participantCount: 2, fromUserId: 'u2' });
    await presence({ active: true, participant_ids: ['u2'], participant_count: -4 });
    expect(getGroupCallPresence('g1')?.participantCount).toBe(0);
    expect(path.scheduleMeshRepair).toHaveBeenCalledWith('g1', 'gc', ['u2'], 'presence');
  });

  it('ignores events without both ids', async () => {
    await handleCallSignal('call.group_presence', { group_chat_id: '', call_id: 'gc', active: true, participant_ids: ['u2'] });
    await handleCallSignal('call.group_presence', { group_chat_id: 'g1', call_id: ' ', active: true, participant_ids: ['u2'] });
    expect(getGroupCallPresence('g1')).toBeUndefined();
  });

  it('"false" as text ends the presence unless mesh peers of this call remain', async () => {
    await presence({ active: true, participant_ids: ['u2'] });
    callSession.set(call({ id: 'gc', isGroup: true, groupChatId: 'g1', state: 'active' }));
    peers.members.set('u2', {} as MemberLink);
    await presence({ active: 'false' });
    expect(getGroupCallPresence('g1')?.callId).toBe('gc');
    peers.members.clear();
    await presence({ active: 'false' });
    expect(getGroupCallPresence('g1')).toBeUndefined();
  });

  it('a ringing call whose caller left the presence stops ringing', async () => {
    callSession.set(call({ id: 'gc', isGroup: true, groupChatId: 'g1', state: 'incoming' }));
    await presence({ active: true, participant_ids: ['u3'] });
    expect(path.cleanupCall).toHaveBeenCalledOnce();
    expect(getGroupCallPresence('g1')).toBeUndefined();
    expect(get(callSession)?.id).toBe('gc'); // the mocked cleanup leaves the store to the real one
  });
});
