// Puts the calls front end behind the core's call seam; main.ts runs it once before the page mounts.
import { get } from 'svelte/store';
import { installCallFacade, installLivekitWsBridge } from '../core/calls';
import { probeNativeScreenCapture } from './desktopCapture';
import { resetCallMediaState } from './mediaReset';
import { applyCallStateEvent } from './mediaState';
import { ensureCameraPermission, ensureMediaPermission } from './mediaPermissions';
import { ensureMicrophoneForCall, microphoneCheckSummary } from './microphone';
import { loadWebrtcConfig } from './iceConfig';
import { isConferenceAvailable, resolveCallProvider } from './callProvider';
import { callSession, hasActiveCall } from './session';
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
  });
  // Both answers last the page; asking early spares the first call the wait.
  void isConferenceAvailable();
  void resolveCallProvider();
  installLivekitWsBridge();
  probeNativeScreenCapture();
  return () => {
    remove();
    resetCallMediaState();
  };
}
