// @vitest-environment jsdom
// The circle recorder on an Android host: the host's microphone answer decides whether the circle has sound,
// and every step leaves one user-action line in "circles.log".
import { fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { installCalls } from '../calls';
import { answerPermissionPrompt, permissionPrompt } from '../core/platform';
import VideoNoteRecorder from './VideoNoteRecorder.svelte';

const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';

/** A track and stream just live enough for the recorder. */
const fakeTrack = (kind: 'audio' | 'video') => ({ kind, readyState: 'live', stop: vi.fn() });
class FakeStream {
  tracks: ReturnType<typeof fakeTrack>[];
  constructor(tracks: ReturnType<typeof fakeTrack>[] = []) {
    this.tracks = [...tracks];
  }
  getTracks = () => this.tracks;
  getVideoTracks = () => this.tracks.filter((t) => t.kind === 'video');
  getAudioTracks = () => this.tracks.filter((t) => t.kind === 'audio');
  addTrack = (t: ReturnType<typeof fakeTrack>) => this.tracks.push(t);
}

/** Records what it was asked for; stopping hands over one piece of data. */
class FakeRecorder {
  static made: FakeRecorder[] = [];
  static isTypeSupported = (mime: string) => mime.startsWith('video/webm');
  state = 'inactive';
  mimeType: string;
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(
    public stream: FakeStream,
    public options: { mimeType: string; audioBitsPerSecond?: number },
  ) {
    this.mimeType = options.mimeType;
    FakeRecorder.made.push(this);
  }
  start() {
    this.state = 'recording';
  }
  stop() {
    this.state = 'inactive';
    this.ondataavailable?.({ data: new Blob(['circle bytes']) });
    this.onstop?.();
  }
}

let getUserMedia: ReturnType<typeof vi.fn>;

beforeEach(() => {
  FakeRecorder.made = [];
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ANDROID_UA);
  getUserMedia = vi.fn(async (c: MediaStreamConstraints) => new FakeStream(c.video ? [fakeTrack('video')] : [fakeTrack('audio')]));
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia } });
  Object.defineProperty(window, 'isSecureContext', { configurable: true, value: true });
  vi.stubGlobal('MediaRecorder', FakeRecorder);
  vi.stubGlobal('MediaStream', FakeStream);
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
  // No canvas here: the recorder falls back to the camera stream itself.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
  URL.createObjectURL = vi.fn(() => 'blob:preview');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  vi.unstubAllGlobals();
  delete (navigator as { mediaDevices?: unknown }).mediaDevices;
});

const ISO = String.raw`\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z`;

describe('circle recorder on the Android host', () => {
  it.each([
    { name: 'denied', granted: false, warning: 'Микрофон недоступен, запись будет без звука', mime: 'video/webm;codecs=vp8', audioAsked: false },
    { name: 'granted', granted: true, warning: null, mime: 'video/webm;codecs=vp8,opus', audioAsked: true },
  ])('microphone $name by the host', async ({ granted, warning, mime, audioAsked }) => {
    const bridge = installFakeBridge((cmd) => {
      if (cmd === 'check_camera_permission') return true;
      if (cmd === 'check_record_audio_permission' || cmd === 'request_record_audio_permission') return granted;
      if (cmd === 'upload_file') return { url: '/uploads/abc/circle.webm' };
      if (cmd === 'send_message') return { id: 'm-1', chat_id: 'c-1', sender_id: 'u-1', text: 'x', created_at: new Date().toISOString() };
      return null;
    });
    const removeCalls = installCalls();
    // The explanation before the system request: the user goes on to the request.
    const unsubscribe = permissionPrompt.subscribe((p) => p.open && queueMicrotask(() => answerPermissionPrompt(true)));
    try {
      const sent = vi.fn();
      render(VideoNoteRecorder, { open: true, chatId: 'c-1', autoStart: true, onsent: sent });
      await screen.findByRole('button', { name: 'Остановить запись' });
      expect(FakeRecorder.made[0].options.mimeType).toBe(mime);
      expect(FakeRecorder.made[0].options.audioBitsPerSecond).toBe(granted ? 64_000 : undefined);
      expect(getUserMedia.mock.calls.some(([c]) => c.audio && !c.video)).toBe(audioAsked);
      if (warning) expect(screen.getByText(warning)).toBeTruthy();
      else expect(screen.queryByText(/запись будет без звука/)).toBeNull();

      await fireEvent.click(screen.getByRole('button', { name: 'Остановить запись' }));
      await fireEvent.click(await screen.findByRole('button', { name: 'Отправить' }));
      await waitFor(() => expect(sent).toHaveBeenCalled());
      expect(bridge.commands().find((c) => c.cmd === 'send_message')?.args.text).toContain(`"mime":"${mime}"`);

      // The user-action lines: one time, "action=" and the name, then the fields, in "circles.log".
      const lines = bridge.calls
        .filter((c) => c.cmd === 'append_diagnostic_log' && c.args.file === 'circles.log')
        .flatMap((c) => String(c.args.line).split('\n'))
        .filter((l) => new RegExp(`^${ISO} action=`).test(l));
      const names = lines.map((l) => l.split(' ')[1]);
      const expected = ['action=circle_open', 'action=circle_record_start', 'action=circle_record_stop', 'action=circle_preview', 'action=circle_send'];
      expect(names).toEqual(granted ? expected : [expected[0], 'action=circle_audio_fallback', ...expected.slice(1)]);
      if (!granted) expect(lines[1]).toMatch(new RegExp(`^${ISO} action=circle_audio_fallback chatId=c-1 camera=front stage=permission$`));
      expect(lines.at(-1)).toMatch(/ chatId=c-1 camera=front durationSec=[\d.]+ mime=\S+ sizeBytes=12 messageId=m-1$/);
      expect(get(permissionPrompt).open).toBe(false);
    } finally {
      unsubscribe();
      removeCalls();
      bridge.uninstall();
    }
  });
});
