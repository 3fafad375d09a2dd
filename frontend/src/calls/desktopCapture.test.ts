// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { FakeMediaStream, FakeMediaStreamTrack } from '../../testing/fakeConferenceRoom';
import {
  captureDesktopSource,
  captureTargetFromOptions,
  FIRST_FRAME_TIMEOUT_MS,
  listDesktopCaptureSources,
  readCaptureSource,
} from './desktopCapture';

let bridge: ReturnType<typeof installFakeBridge>;
let drawn: { width: number; height: number; canvas: [number, number] }[];
let videoTrack: FakeMediaStreamTrack;

class LoadingImage {
  onload: (() => void) | null = null;
  set src(_value: string) {
    queueMicrotask(() => this.onload?.());
  }
}

const TARGET = { sourceId: 'window:42', sourceKind: 'window' };
const frame = (width: unknown, height: unknown, data: unknown) => bridge.emit('screen-video-frame', { width, height, data });
const commands = () => bridge.commands().map((c) => c.cmd);

beforeEach(() => {
  vi.useFakeTimers();
  drawn = [];
  bridge = installFakeBridge((cmd) => (cmd === 'list_capture_sources' ? [{ id: 'screen:0', kind: 'screen', title: 'Экран 1', width: 1280 }] : null));
  vi.stubGlobal('Image', LoadingImage);
  vi.stubGlobal('requestAnimationFrame', (cb: () => void) => setTimeout(cb, 16));
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const canvas = this;
    return {
      drawImage: (_image: unknown, _x: number, _y: number, width: number, height: number) =>
        drawn.push({ width, height, canvas: [canvas.width, canvas.height] }),
    } as unknown as CanvasRenderingContext2D;
  });
  HTMLCanvasElement.prototype.captureStream = function () {
    videoTrack = new FakeMediaStreamTrack('video');
    return new FakeMediaStream([videoTrack]) as unknown as MediaStream;
  };
});

afterEach(() => {
  bridge.uninstall();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('capture sources', () => {
  it.each([
    [{ id: 'screen:0', kind: 'screen', title: 'A', appName: 'X', thumbnail: 'data:', width: 10, height: 5 }, { kind: 'screen', appName: 'X', width: 10, height: 5 }],
    [{ id: 'm1', kind: 'monitor', app_name: 'Y' }, { kind: 'window', appName: 'Y', title: '', width: 0, height: 0 }],
    [{ id: 7, kind: 'window', width: 'wide' }, { id: '7', kind: 'window', width: 0 }],
    ['junk', { id: '', kind: 'window', thumbnail: '' }],
  ])('%j reads as %j', (raw, expected) => {
    expect(readCaptureSource(raw)).toMatchObject(expected);
  });

  it('lists the host sources inside the host and nothing outside it', async () => {
    expect(await listDesktopCaptureSources()).toMatchObject([{ id: 'screen:0', kind: 'screen', title: 'Экран 1', width: 1280, height: 0 }]);
    bridge.uninstall();
    expect(await listDesktopCaptureSources()).toEqual([]);
  });

  it('takes a target only when the options name both the source and its kind', () => {
    expect(captureTargetFromOptions({ sourceId: 'window:1', sourceKind: 'window' })).toEqual({ sourceId: 'window:1', sourceKind: 'window' });
    expect(captureTargetFromOptions({ sourceId: 'window:1' })).toBeNull();
    expect(captureTargetFromOptions(null)).toBeNull();
  });
});

describe('capturing a source through the host', () => {
  it('draws each frame at its own size, skips frames without size or data, and shares the canvas', async () => {
    const capture = captureDesktopSource(TARGET, { screenShareFps: 15 });
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.commands().find((c) => c.cmd === 'start_screen_video_capture')?.args).toEqual({ sourceId: 'window:42', fps: 15 });
    frame(0, 600, 'data:image/jpeg;base64,AA');
    frame(800, 600, '');
    frame(undefined, undefined, 'data:image/jpeg;base64,AA');
    frame(800, 600, 'data:image/jpeg;base64,AA');
    await vi.advanceTimersByTimeAsync(20);
    const stream = await capture;
    frame(1024, 768, 'data:image/jpeg;base64,AB');
    await vi.advanceTimersByTimeAsync(0);
    expect(drawn).toEqual([
      { width: 800, height: 600, canvas: [800, 600] },
      { width: 1024, height: 768, canvas: [1024, 768] },
    ]);
    expect(stream.getVideoTracks()).toHaveLength(1);
  });

  it('gives up after 12 s without a frame and leaves no capture running', async () => {
    const capture = captureDesktopSource(TARGET, {}).catch((e: Error) => e);
    await vi.advanceTimersByTimeAsync(FIRST_FRAME_TIMEOUT_MS - 100);
    expect(commands()).not.toContain('stop_screen_video_capture');
    await vi.advanceTimersByTimeAsync(200);
    expect(((await capture) as Error).message).toBe('screen_capture_timeout');
    expect(commands()).toContain('stop_screen_video_capture');
    frame(800, 600, 'data:image/jpeg;base64,AA');
    await vi.advanceTimersByTimeAsync(0);
    expect(drawn).toEqual([]);
  });

  it.each([
    ['stops the track', () => videoTrack.stop()],
    ['ends on its own', () => videoTrack.dispatchEvent(new Event('ended'))],
  ])('stops the host capture once when the call %s', async (_name, end) => {
    const capture = captureDesktopSource(TARGET, {});
    await vi.advanceTimersByTimeAsync(0);
    frame(640, 360, 'data:image/jpeg;base64,AA');
    await vi.advanceTimersByTimeAsync(20);
    await capture;
    expect(commands()).not.toContain('stop_screen_video_capture');
    end();
    end();
    await vi.advanceTimersByTimeAsync(0);
    expect(commands().filter((c) => c === 'stop_screen_video_capture')).toHaveLength(1);
    frame(640, 360, 'data:image/jpeg;base64,AA');
    await vi.advanceTimersByTimeAsync(0);
    expect(drawn).toHaveLength(1);
  });

  it('a refused start leaves no listener and no capture', async () => {
    bridge.uninstall();
    bridge = installFakeBridge((cmd) => {
      if (cmd === 'start_screen_video_capture') throw new Error('no X display');
      return null;
    });
    await expect(captureDesktopSource(TARGET, {})).rejects.toThrow('no X display');
    expect(commands()).toContain('stop_screen_video_capture');
    frame(640, 360, 'data:image/jpeg;base64,AA');
    await vi.advanceTimersByTimeAsync(0);
    expect(drawn).toEqual([]);
  });
});
