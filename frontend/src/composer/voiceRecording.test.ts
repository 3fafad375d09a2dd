import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRecordGesture, meterLevels, recordTimeLabel, voiceFileName, voiceRecorderMime, type RecordGestureHost, type RecordMode } from './voiceRecording';

describe('voice format', () => {
  it.each([
    [['audio/mp4', 'audio/webm'], 'audio/mp4', 'm4a'],
    [['audio/aac'], 'audio/aac', 'aac'],
    [['audio/ogg;codecs=opus', 'audio/webm;codecs=opus'], 'audio/ogg;codecs=opus', 'ogg'],
    [['audio/webm;codecs=opus'], 'audio/webm;codecs=opus', 'webm'],
    [[], 'audio/webm', 'webm'],
  ])('with %j supported records %s into a .%s file', (supported, mime, ext) => {
    const chosen = voiceRecorderMime((m) => supported.includes(m));
    expect(chosen).toBe(mime);
    expect(voiceFileName(chosen, 1700000000000)).toBe(`voice-1700000000000.${ext}`);
  });

  it('labels the time and levels the meter', () => {
    expect(recordTimeLabel(0)).toBe('0:00');
    expect(recordTimeLabel(65_999)).toBe('1:05');
    const quiet = meterLevels(new Uint8Array(32));
    expect(quiet).toHaveLength(12);
    expect(quiet.every((l) => l === 0.14)).toBe(true);
    expect(meterLevels(new Uint8Array(32).fill(255)).every((l) => l === 1)).toBe(true);
    // Bar 0 is the mean of bins 0 and 1.
    const bins = new Uint8Array(32);
    bins[0] = 51;
    bins[1] = 51;
    expect(meterLevels(bins)[0]).toBeCloseTo(0.2 * 2.1 + 0.08, 10);
  });
});

describe('record button gestures', () => {
  let state: { mode: RecordMode; recording: boolean; locked: boolean; canceling: boolean; circle: boolean; allowed: boolean };
  let calls: string[];
  let host: RecordGestureHost;

  beforeEach(() => {
    vi.useFakeTimers();
    state = { mode: 'voice', recording: false, locked: false, canceling: false, circle: false, allowed: true };
    calls = [];
    host = {
      pressAllowed: () => state.allowed,
      mode: () => state.mode,
      voiceRecording: () => state.recording,
      circleOpen: () => state.circle,
      prewarm: () => calls.push('prewarm'),
      begin: () => {
        calls.push('begin');
        if (state.mode === 'voice') state.recording = true;
        else state.circle = true;
      },
      setCanceling: (on) => (state.canceling = on),
      setLocked: (on) => (state.locked = on),
      cancelRecording: () => {
        calls.push('cancel');
        state.recording = false;
      },
      toggleMode: () => calls.push('toggle'),
      sendRecording: () => {
        calls.push('send');
        state.recording = false;
      },
      locked: () => state.locked,
      canceling: () => state.canceling,
      uploading: () => false,
      discardPrewarm: () => calls.push('discard'),
    };
  });
  afterEach(() => vi.useRealTimers());

  it('a short tap switches the mode and records nothing', () => {
    const g = createRecordGesture(host);
    g.down(1, 300, 700);
    vi.advanceTimersByTime(150);
    g.up(1);
    g.click();
    expect(calls).toEqual(['toggle', 'discard']);
  });

  it('holding 220 ms starts a recording that keeps running; the follow-up click is dropped, a second tap sends', () => {
    const g = createRecordGesture(host);
    g.down(1, 300, 700);
    vi.advanceTimersByTime(219);
    expect(calls).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(calls).toEqual(['begin']);
    g.up(1);
    g.click();
    expect(state.recording).toBe(true);
    state.locked = true;
    g.down(2, 300, 700);
    g.up(2);
    g.click();
    expect(calls).toEqual(['begin', 'send']);
  });

  it('sliding 49 px left cancels on release; 48 px does not', () => {
    const g = createRecordGesture(host);
    g.down(1, 300, 700);
    vi.advanceTimersByTime(220);
    g.move(1, 252, 700);
    expect(state.canceling).toBe(false);
    g.move(1, 251, 700);
    expect(state.canceling).toBe(true);
    g.up(1);
    expect(calls).toEqual(['begin', 'cancel', 'discard']);
    expect(state.canceling).toBe(false);
  });

  it('sliding 35 px up locks and starts at once; 34 px waits for the hold', () => {
    const g = createRecordGesture(host);
    g.down(1, 300, 700);
    g.move(1, 300, 666);
    expect(calls).toEqual([]);
    g.move(1, 300, 665);
    expect(calls).toEqual(['begin']);
    expect(state.locked).toBe(true);
    vi.advanceTimersByTime(500);
    expect(calls).toEqual(['begin']);
  });

  it('in video mode warms the camera on press and opens the circle on hold', () => {
    state.mode = 'video';
    const g = createRecordGesture(host);
    g.down(1, 300, 700);
    vi.advanceTimersByTime(220);
    g.up(1);
    expect(calls).toEqual(['prewarm', 'begin']);
    expect(state.circle).toBe(true);
  });

  it('a press the rules forbid starts nothing', () => {
    state.allowed = false;
    const g = createRecordGesture(host);
    g.down(1, 300, 700);
    g.move(1, 300, 600);
    vi.advanceTimersByTime(500);
    expect(calls).toEqual([]);
  });
});
