// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeBridge } from '../../testing/fakeBridge';
import { acquireCallAudioStream, ensureMicrophoneForCall, microphoneCheckSummary } from './microphone';
import { answerPermissionPrompt, permissionPrompt } from '../core/platform';
import { ensureCameraPermissionWithPrompt, ensureMediaPermission, PROMPT_TEXTS } from './mediaPermissions';

const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126 Mobile Safari/537.36';
const fakeStream = { getAudioTracks: () => [], getTracks: () => [] } as unknown as MediaStream;

let getUserMedia: ReturnType<typeof vi.fn>;
let secure: boolean;
let bridge: ReturnType<typeof installFakeBridge>;
let host: Record<string, unknown>;

beforeEach(() => {
  secure = true;
  host = {};
  getUserMedia = vi.fn();
  Object.defineProperty(window, 'isSecureContext', { configurable: true, get: () => secure });
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia, enumerateDevices: async () => [] } });
  bridge = installFakeBridge((cmd) => host[cmd] ?? null);
});
afterEach(() => {
  bridge.uninstall();
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
});

describe('microphone capture', () => {
  it('falls back from a stored microphone that is gone to the processed default', async () => {
    getUserMedia.mockRejectedValueOnce(new DOMException('no such device', 'NotFoundError')).mockResolvedValueOnce(fakeStream);
    expect(await acquireCallAudioStream('c1', 'gone-mic')).toBe(fakeStream);
    expect(getUserMedia.mock.calls.map(([c]) => c)).toEqual([
      { audio: { deviceId: { ideal: 'gone-mic' }, echoCancellation: true, noiseSuppression: true, autoGainControl: true }, video: false },
      { audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true }, video: false },
    ]);
  });

  it('stops after one attempt when refused', async () => {
    const refusal = new DOMException('denied', 'NotAllowedError');
    getUserMedia.mockRejectedValue(refusal);
    await expect(acquireCallAudioStream('c1', 'mic')).rejects.toBe(refusal);
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });

  it('tries every attempt for other failures and passes the last error on', async () => {
    const last = new DOMException('busy', 'NotReadableError');
    getUserMedia.mockRejectedValue(last);
    await expect(acquireCallAudioStream('c1', 'mic')).rejects.toBe(last);
    expect(getUserMedia).toHaveBeenCalledTimes(4);
  });
});

describe('readiness before a call', () => {
  it('passes in a secure page with media capture, and names the failed step otherwise', async () => {
    expect(await ensureMicrophoneForCall()).toMatchObject({ ok: true, step: 'done', reason: '' });
    secure = false;
    const insecure = await ensureMicrophoneForCall();
    expect(insecure).toMatchObject({ ok: false, step: 'secure_context' });
    expect(insecure.reason).toMatch(/^insecure browser origin=.* - microphone requires HTTPS or localhost$/);
    expect(microphoneCheckSummary(insecure).split('\n').slice(0, 3)).toEqual(['ok=false', 'step=secure_context', `reason=${insecure.reason}`]);
    secure = true;
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
    expect(await ensureMicrophoneForCall()).toMatchObject({ step: 'browser_media', reason: 'navigator.mediaDevices.getUserMedia is not available' });
  });

  it('asks Android for the permission and the audio preparation', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ANDROID_UA);
    host = { check_record_audio_permission: false, request_record_audio_permission: false };
    expect(await ensureMicrophoneForCall()).toMatchObject({ step: 'native_request', reason: 'Android RECORD_AUDIO denied by runtime dialog' });
    host = { check_record_audio_permission: true, prepare_webrtc_audio: { ready: false } };
    expect(await ensureMicrophoneForCall()).toMatchObject({ step: 'native_check', reason: 'prepareWebrtcAudio not ready: unknown' });
    host = { check_record_audio_permission: true, prepare_webrtc_audio: { ready: true } };
    expect(await ensureMicrophoneForCall()).toMatchObject({ ok: true, nativeCheck: true });
  });

  it('takes the browser path in a phone browser, where no host answers', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ANDROID_UA);
    bridge.uninstall();
    expect(await ensureMicrophoneForCall()).toMatchObject({ ok: true, step: 'done' });
    expect(bridge.commands()).toEqual([]);
  });
});

describe('media permissions', () => {
  it('answers true on the desktop without a prompt or a host call', async () => {
    expect([await ensureMediaPermission(), await ensureCameraPermissionWithPrompt()]).toEqual([true, true]);
    expect(get(permissionPrompt).open).toBe(false);
    expect(bridge.commands()).toEqual([]);
  });

  it('on Android explains first and asks the system only after "allow"', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ANDROID_UA);
    host = { check_media_permission: false, request_media_permission: true };
    const cancelled = ensureMediaPermission();
    await vi.waitFor(() => expect(get(permissionPrompt)).toMatchObject({ open: true, message: PROMPT_TEXTS.media }));
    answerPermissionPrompt(false);
    expect(await cancelled).toBe(false);
    expect(bridge.commands().map((c) => c.cmd)).toEqual(['check_media_permission']);

    const allowed = ensureMediaPermission();
    await vi.waitFor(() => expect(get(permissionPrompt).open).toBe(true));
    answerPermissionPrompt(true);
    expect(await allowed).toBe(true);
    expect(bridge.commands().map((c) => c.cmd).at(-1)).toBe('request_media_permission');
    expect(get(permissionPrompt).open).toBe(false);
  });
});
