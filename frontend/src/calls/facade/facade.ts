// The operations every other part of the page starts, answers, ends and steers calls with; each goes to
// the path that owns the session: the preview, the hosted conference, the mesh, the conference server,
// or the direct connection.
import { get } from 'svelte/store';
import { api } from '../../core/api';
import { activeChatId } from '../../core/chats';
import { applyGroupCallPresenceFromChat, clearGroupCallPresence, getGroupCallPresence, isGroupCallLive } from '../../core/calls';
import type { ChatMember, ChatSummary, User } from '../../core/model';
import { isRecord } from '../../core/model';
import { logCall } from '../../core/platform';
import { currentUser } from '../../core/session';
import { appSettings, saveSettings } from '../../core/settings';
import {
  acceptLiveKitCall,
  endConferenceCall,
  rejectConferenceCall,
  setLiveKitMicMuted,
  startConferenceScreenShare,
  startLiveKitVoiceCall,
  stopConferenceScreenShare,
  switchConferenceCamera,
  switchConferenceMicrophone,
  toggleConferenceCamera,
  toggleLiveKitMic,
} from '../conference';
import { applyVolumes as applyConferenceVolumes } from '../conference/roomMedia';
import type { ScreenShareOptions } from '../desktopCapture';
import { acceptDirectCall, endDirectCall, isDirectSession, rejectDirectCall, startDirectScreenShare } from '../direct/directCall';
import {
  acceptHostedCall,
  endHostedCall,
  hostedCameraOn,
  rejectHostedCall,
  setHostedMuted,
  startHostedCall,
  startHostedGroupCall,
  toggleHostedMute,
  toggleHostedScreenShare,
} from '../hosted/hostedCall';
import { acceptGroupCall, confirmGroupCallAfterReconnect, endMeshCall, joinMeshGroupCall, rejectMeshCall, startMeshGroupCall } from '../mesh/meshCall';
import { applyPeerOutputDevice, applyPeerVolumes, setMeshMicMuted, startMeshScreenShare, stopMeshScreenShare, switchMeshCamera, switchMeshMicrophone, toggleMeshCamera } from '../peer/peerMedia';
import { mergeCallPreferences } from '../preferences';
import {
  acceptPreviewCall,
  endPreviewCall,
  isPreviewCallSession,
  setPreviewMuted,
  togglePreviewCamera,
  togglePreviewScreen,
} from '../preview/previewCall';
import { callSession, conferencePaths, type ActiveCall } from '../session';
import { routeFlags } from './routeFlags';

const unavailable = () => new Error('call_provider_unavailable');
const session = (): ActiveCall | null => get(callSession);

type Owner = 'preview' | 'hosted' | 'group' | 'conference' | 'direct' | 'none';

/** Which path owns the session for an operation; accept, reject and end also count a "jitsi" provider as hosted. */
export async function sessionOwner(s: ActiveCall | null, lifecycle: boolean, freshProbe = false): Promise<Owner> {
  if (isPreviewCallSession(s)) return 'preview';
  if (conferencePaths.hostedConferenceActive || (lifecycle && (await routeFlags.providerProbe()) === 'jitsi')) return 'hosted';
  if (s?.isGroup) return 'group';
  // A one-to-one offer that came without a conference server runs on the direct connection to its end,
  // even should a conference server be configured meanwhile.
  if (isDirectSession(s)) return 'direct';
  if (conferencePaths.conferenceCallActive || routeFlags.conferenceAvailable === true) return 'conference';
  if (freshProbe && (await routeFlags.conferenceProbe())) return 'conference';
  return 'none';
}

export async function acceptCall(): Promise<void> {
  const s = session();
  switch (await sessionOwner(s, true, true)) {
    case 'preview':
      return acceptPreviewCall();
    case 'hosted':
      return acceptHostedCall();
    case 'group':
      return acceptGroupCall();
    case 'conference':
      return acceptLiveKitCall();
    case 'direct':
      return acceptDirectCall();
    default:
      throw unavailable();
  }
}

export async function rejectCall(): Promise<void> {
  switch (await sessionOwner(session(), true)) {
    case 'preview':
      return endPreviewCall();
    case 'hosted':
      return rejectHostedCall();
    case 'group':
      return rejectMeshCall();
    case 'conference':
      return rejectConferenceCall();
    case 'direct':
      return rejectDirectCall();
    default:
      throw unavailable();
  }
}

export async function endCall(): Promise<void> {
  switch (await sessionOwner(session(), true)) {
    case 'preview':
      return endPreviewCall();
    case 'hosted':
      return endHostedCall();
    case 'group':
      return endMeshCall();
    case 'conference':
      return endConferenceCall();
    case 'direct':
      return endDirectCall();
    default:
      throw unavailable();
  }
}

/** The realtime link is back: a group call checks with the server that it still runs with this member. */
export async function confirmCallAfterReconnect(): Promise<void> {
  if ((await sessionOwner(session(), false)) === 'group') await confirmGroupCallAfterReconnect();
}

export async function toggleMic(): Promise<void> {
  const s = session();
  switch (await sessionOwner(s, false)) {
    case 'preview':
      return setPreviewMuted(!s?.muted);
    case 'hosted':
      return toggleHostedMute();
    case 'group':
    case 'direct':
      return setMeshMicMuted(!s?.muted);
    case 'conference':
      return toggleLiveKitMic();
    default:
      throw unavailable();
  }
}

export async function setMicMuted(muted: boolean): Promise<void> {
  switch (await sessionOwner(session(), false)) {
    case 'preview':
      return setPreviewMuted(muted);
    case 'hosted':
      return setHostedMuted(muted);
    case 'group':
    case 'direct':
      return setMeshMicMuted(muted);
    case 'conference':
      return setLiveKitMicMuted(muted);
    default:
      return;
  }
}

export async function startScreenShare(options: ScreenShareOptions = {}): Promise<void> {
  const s = session();
  if (isPreviewCallSession(s)) return togglePreviewScreen(true);
  const prefs = Object.fromEntries(Object.entries(options).filter(([key]) => key !== 'sourceId' && key !== 'sourceKind'));
  await saveSettings({ extra: mergeCallPreferences(get(appSettings).extra, prefs) });
  switch (await sessionOwner(s, false)) {
    case 'hosted':
      return toggleHostedScreenShare();
    case 'group':
      return startMeshScreenShare(options);
    case 'direct':
      return startDirectScreenShare(options);
    case 'conference':
      return startConferenceScreenShare(options);
    default:
      return;
  }
}

/** Stops a running share; only the preview and the hosted conference start one here. */
export async function toggleScreenShare(): Promise<void> {
  switch (await sessionOwner(session(), false)) {
    case 'preview':
      return togglePreviewScreen();
    case 'hosted':
      return toggleHostedScreenShare();
    case 'group':
    case 'direct':
      return stopMeshScreenShare();
    case 'conference':
      return stopConferenceScreenShare();
    default:
      return;
  }
}

export async function toggleCamera(): Promise<void> {
  switch (await sessionOwner(session(), false)) {
    case 'preview':
      return togglePreviewCamera();
    case 'hosted':
      return hostedCameraOn();
    case 'group':
    case 'direct':
      return toggleMeshCamera();
    case 'conference':
      return toggleConferenceCamera();
    default:
      return;
  }
}

export async function switchMicrophoneDevice(deviceId: string): Promise<void> {
  const s = session();
  if (!s?.isGroup && conferencePaths.conferenceCallActive) return switchConferenceMicrophone(deviceId);
  return switchMeshMicrophone(deviceId);
}

export async function switchCameraDevice(deviceId: string): Promise<void> {
  const s = session();
  if (!s?.isGroup && conferencePaths.conferenceCallActive) return switchConferenceCamera(deviceId);
  return switchMeshCamera(deviceId);
}

export function applyCallVolumes(): void {
  applyPeerVolumes();
  if (conferencePaths.conferenceCallActive) applyConferenceVolumes();
}

export const applyCallOutputDevice = (): Promise<void> => applyPeerOutputDevice();

export async function startVoiceCall(peer: User): Promise<void> {
  if ((await routeFlags.providerProbe()) === 'jitsi') return startHostedCall(peer);
  if (!(await routeFlags.conferenceProbe())) throw new Error('livekit_unavailable');
  return startLiveKitVoiceCall(peer);
}

export async function joinGroupCallFromPresence(chatId: string): Promise<void> {
  if ((await routeFlags.providerProbe()) === 'jitsi') throw new Error('jitsi_group_join_unsupported');
  return joinMeshGroupCall(chatId);
}

export async function startGroupVoiceCall(summary: ChatSummary, members: readonly ChatMember[]): Promise<void> {
  const chatId = summary.chat.id;
  try {
    applyGroupCallPresenceFromChat(await api.getChat(chatId));
  } catch (error) {
    logCall('startGroupVoiceCall facade getChat FAIL', error);
  }
  const presence = getGroupCallPresence(chatId);
  if (isGroupCallLive(presence) && presence) {
    logCall(`START NEW blocked because live=${presence.callId}`, { chatId, action: 'join_instead' });
    return joinGroupCallFromPresence(chatId);
  }
  if (presence) clearGroupCallPresence(chatId);
  if ((await routeFlags.providerProbe()) === 'jitsi') {
    const me = get(currentUser);
    const users = members.map((m) => m.user).filter((u): u is User => Boolean(u?.id));
    const ordered = me ? [me, ...users.filter((u) => u.id !== me.id)] : users;
    const title = typeof summary.chat.title === 'string' && summary.chat.title ? summary.chat.title : 'Группа';
    return startHostedGroupCall(chatId, title, ordered, typeof summary.chat.username === 'string' ? summary.chat.username : '');
  }
  return startMeshGroupCall(summary, members);
}

export async function refreshGroupCallPresenceForActiveChat(): Promise<void> {
  const chatId = get(activeChatId);
  if (!chatId) return;
  try {
    const reply = await api.getChat(chatId);
    if (isRecord(reply)) applyGroupCallPresenceFromChat(reply);
  } catch {
    // the presence already held stays
  }
}
