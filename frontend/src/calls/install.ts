// Puts the calls front end behind the core's call seam; main.ts runs it once before the page mounts.
import { get } from 'svelte/store';
import { installCallFacade, installLivekitWsBridge } from '../core/calls';
import { realtimeStatus } from '../core/realtime';
import { probeNativeScreenCapture } from './desktopCapture';
import { resetCallMediaState } from './mediaReset';
import { applyCallStateEvent } from './mediaState';
import { checkMicrophonePermission, ensureCameraPermission, ensureMediaPermission } from './mediaPermissions';
import { ensureMicrophoneForCall, microphoneCheckSummary } from './microphone';
import { loadWebrtcConfig } from './iceConfig';
import {
  acceptCall,
  applyCallOutputDevice,
  applyCallVolumes,
  confirmCallAfterReconnect,
  endCall,
  handleCallAcceptedOnAnotherDevice,
  handleCallSignal,
  isPreviewCallSession,
  joinGroupCallFromPresence,
  refreshGroupCallPresenceForActiveChat,
  rejectCall,
  setMicMuted,
  startDevFakeCall,
  startGroupVoiceCall,
  startVoiceCall,
  stopDevFakeCall,
} from './facade';
import { routeFlags } from './facade/routeFlags';
import { watchPeerPlayback } from './peer/peerMedia';
import type { ChatMember, ChatSummary, User } from '../core/model';
import { callMinimized, callSession, hasActiveCall, isActiveCallChat, isActiveGroupCallChat, restoreCall, type ActiveCall } from './session';
import { endTelecomCall, setupTelecom, stopIncomingCallAlert } from './telecom';

export function installCalls(): () => void {
  const remove = installCallFacade({
    applyCallStateEvent: (payload, source) => applyCallStateEvent(payload, source),
    hasActiveCall,
    callSession: () => get(callSession),
    loadWebrtcConfig,
    setupTelecom,
    stopIncomingCallAlert,
    endTelecomCall,
    ensureMicrophoneForCall,
    microphoneCheckSummary,
    ensureMediaPermission,
    ensureCameraPermission,
    checkMicrophonePermission,
    handleCallSignal,
    handleCallAcceptedOnAnotherDevice,
    refreshGroupCallPresenceForActiveChat,
    acceptCall,
    rejectCall,
    endCall,
    startVoiceCall: (callee) => startVoiceCall(callee as unknown as User),
    startGroupVoiceCall: (summary, members) => startGroupVoiceCall(summary as ChatSummary, members as readonly ChatMember[]),
    joinGroupCallFromPresence,
    restoreCall,
    setMicMuted,
    applyCallVolumes,
    applyCallOutputDevice,
    startDevFakeCall,
    stopDevFakeCall,
    sessionStore: callSession,
    minimizedStore: callMinimized,
    isActiveCallChat: (session, chatId, peerId, chatType) => isActiveCallChat(session as ActiveCall | null, chatId, peerId, chatType),
    isActiveGroupCallChat: (session, chatId, username, title) => isActiveGroupCallChat(session as ActiveCall | null, chatId, username, title),
    isPreviewCallSession,
  });
  // Both answers last the page; asking early spares the first call the wait.
  void routeFlags.conferenceProbe();
  void routeFlags.providerProbe();
  installLivekitWsBridge();
  probeNativeScreenCapture();
  const stopPlaybackWatch = watchPeerPlayback();
  const stopReconnectWatch = watchReconnects();
  return () => {
    stopReconnectWatch();
    stopPlaybackWatch();
    remove();
    resetCallMediaState();
  };
}

/** What the server decided about the call while the realtime link was away is checked once it is back. */
function watchReconnects(): () => void {
  let last = get(realtimeStatus);
  return realtimeStatus.subscribe((status) => {
    if (status === 'connected' && last === 'disconnected') void confirmCallAfterReconnect().catch(() => undefined);
    last = status;
  });
}
