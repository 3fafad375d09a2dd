// Spies in place of the call facade for the call widgets' tests:
// vi.mock('./facade', async () => (await import('../../testing/callFacadeSpies')).facadeSpies).
import { vi } from 'vitest';

export const facadeSpies = {
  acceptCall: vi.fn(async () => undefined),
  rejectCall: vi.fn(async () => undefined),
  endCall: vi.fn(async () => undefined),
  toggleMic: vi.fn(async () => undefined),
  toggleCamera: vi.fn(async () => undefined),
  toggleScreenShare: vi.fn(async () => undefined),
  startScreenShare: vi.fn(async () => undefined),
  switchMicrophoneDevice: vi.fn(async () => undefined),
  switchCameraDevice: vi.fn(async () => undefined),
  setHostedConferenceContainer: vi.fn(),
};
