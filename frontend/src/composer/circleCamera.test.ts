import { afterEach, describe, expect, it, vi } from 'vitest';
import { circleCameraPreference, circleDurationSec, circleRecorderMime, setCircleCameraPreference, startCircleClock } from './circleCamera';

afterEach(() => vi.useRealTimers());

describe('circle recorder rules', () => {
  it('stops by itself on the 300th tick, at 30.0 s', () => {
    vi.useFakeTimers();
    const ticks: number[] = [];
    let stops = 0;
    startCircleClock((ms) => ticks.push(ms), () => (stops += 1));
    vi.advanceTimersByTime(29_900);
    expect(stops).toBe(0);
    vi.advanceTimersByTime(100);
    expect(stops).toBe(1);
    expect(ticks).toHaveLength(300);
    expect(circleDurationSec(ticks.at(-1)!)).toBe(30);
    vi.advanceTimersByTime(5_000);
    expect(ticks).toHaveLength(300);
  });

  it('a cancelled clock stops ticking', () => {
    vi.useFakeTimers();
    const ticks: number[] = [];
    const stop = startCircleClock((ms) => ticks.push(ms), () => undefined);
    vi.advanceTimersByTime(1_000);
    stop();
    vi.advanceTimersByTime(1_000);
    expect(ticks).toHaveLength(10);
  });

  it.each([
    [40, 0.1],
    [0, 0.1],
    [1_260, 1.3],
    [29_990, 30],
  ])('sends %s ms as %s s', (ms, sec) => expect(circleDurationSec(ms)).toBe(sec));

  it('records opus only with a live microphone', () => {
    const all = (m: string) => m.startsWith('video/webm');
    expect(circleRecorderMime(true, all)).toBe('video/webm;codecs=vp8,opus');
    expect(circleRecorderMime(false, all)).toBe('video/webm;codecs=vp8');
    expect(circleRecorderMime(false, (m) => m === 'video/mp4')).toBe('video/mp4');
    expect(circleRecorderMime(true, () => false)).toBe('video/webm');
  });

  it('reads and writes the camera preference', () => {
    expect(circleCameraPreference({ circle_camera: 'back' })).toBe('back');
    expect(circleCameraPreference({ circle_camera: 'side' })).toBe('front');
    expect(circleCameraPreference(null)).toBe('front');
    expect(setCircleCameraPreference({ a: 1 }, 'back')).toEqual({ a: 1, circle_camera: 'back' });
    expect(setCircleCameraPreference('x', 'front')).toEqual({ circle_camera: 'front' });
  });
});
