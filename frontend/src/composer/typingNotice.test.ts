import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const sent = vi.hoisted(() => ({ frames: [] as Array<[string, unknown]> }));
vi.mock('../core/api', async (original) => {
  const real = (await original<typeof import('../core/api')>()).api;
  return {
    api: {
      ...real,
      wsSend: async (type: string, payload: unknown) => {
        sent.frames.push([type, payload]);
        return null;
      },
    },
  };
});

import { noteTextTyping, setTypingActivity, stopChatTyping, stopTypingNotice } from './typingNotice';

let frames: Array<[string, unknown]>;

beforeEach(() => {
  vi.useFakeTimers();
  frames = sent.frames = [];
});
afterEach(() => {
  stopTypingNotice();
  vi.useRealTimers();
});

const start = (chat: string, kind = 'typing') => ['typing.start', { chat_id: chat, kind }];
const stop = (chat: string, kind = 'typing') => ['typing.stop', { chat_id: chat, kind }];

describe('typing notice', () => {
  it('starts 500 ms after the first key, repeats every 3 s and stops 3.6 s after the last key', () => {
    noteTextTyping('c1', true);
    vi.advanceTimersByTime(499);
    expect(frames).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(frames).toEqual([start('c1')]);
    noteTextTyping('c1', true);
    vi.advanceTimersByTime(3000);
    expect(frames).toEqual([start('c1'), start('c1')]);
    vi.advanceTimersByTime(600);
    expect(frames).toEqual([start('c1'), start('c1'), stop('c1')]);
    vi.advanceTimersByTime(10_000);
    expect(frames).toHaveLength(3);
  });

  it('a character typed and deleted within 500 ms sends nothing', () => {
    noteTextTyping('c1', true);
    vi.advanceTimersByTime(200);
    noteTextTyping('c1', false);
    vi.advanceTimersByTime(5000);
    expect(frames).toEqual([]);
  });

  it('a send stops the notice at once; typing in another chat stops the first chat first', () => {
    noteTextTyping('c1', true);
    vi.advanceTimersByTime(500);
    stopChatTyping('c1');
    expect(frames).toEqual([start('c1'), stop('c1')]);
    frames = sent.frames = [];
    noteTextTyping('c1', true);
    vi.advanceTimersByTime(500);
    noteTextTyping('c2', true);
    vi.advanceTimersByTime(500);
    expect(frames).toEqual([start('c1'), stop('c1'), start('c2')]);
  });

  it('a recording notice replaces text typing, and text typed meanwhile sends nothing', () => {
    noteTextTyping('c1', true);
    vi.advanceTimersByTime(500);
    setTypingActivity('c1', 'voice', true);
    noteTextTyping('c1', true);
    vi.advanceTimersByTime(4000);
    expect(frames.slice(0, 3)).toEqual([start('c1'), stop('c1'), start('c1', 'voice')]);
    expect(frames.every(([type, p]) => type === 'typing.start' || (p as { kind: string }).kind === 'typing')).toBe(true);
    setTypingActivity('c1', 'voice', false);
    expect(frames[frames.length - 1]).toEqual(stop('c1', 'voice'));
  });
});
