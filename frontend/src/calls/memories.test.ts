import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answeredElsewhereCalls, closedConferenceCalls, closedDirectCalls, departedGroupMembers } from './memories';

const MIN = 60_000;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const memory of [closedConferenceCalls, closedDirectCalls, answeredElsewhereCalls, departedGroupMembers]) memory.clear();
  vi.useRealTimers();
});

describe('call memories', () => {
  it('forgets each closed conference call 60 s after its own marking', () => {
    closedConferenceCalls.mark('a');
    vi.advanceTimersByTime(30_000);
    closedConferenceCalls.mark('b');
    vi.advanceTimersByTime(30_000);
    expect([closedConferenceCalls.has('a'), closedConferenceCalls.has('b')]).toEqual([false, true]);
    vi.advanceTimersByTime(30_000);
    expect(closedConferenceCalls.has('b')).toBe(false);
  });

  it('keeps a closed direct call for five minutes unless a join reopens it', () => {
    closedDirectCalls.mark('a');
    closedDirectCalls.mark('b');
    closedDirectCalls.forget('b');
    vi.advanceTimersByTime(5 * MIN - 1);
    expect([closedDirectCalls.has('a'), closedDirectCalls.has('b')]).toEqual([true, false]);
    vi.advanceTimersByTime(1);
    expect(closedDirectCalls.has('a')).toBe(false);
  });

  it('counts an answer elsewhere for ten minutes and sweeps expired entries only above 100', () => {
    for (let i = 0; i < 100; i += 1) answeredElsewhereCalls.mark(`old-${i}`);
    vi.advanceTimersByTime(10 * MIN);
    expect(answeredElsewhereCalls.has('old-0')).toBe(false);
    expect(answeredElsewhereCalls.size()).toBe(100);
    answeredElsewhereCalls.mark('new');
    expect(answeredElsewhereCalls.size()).toBe(1);
    for (let i = 0; i < 150; i += 1) answeredElsewhereCalls.mark(`live-${i}`);
    expect(answeredElsewhereCalls.size()).toBe(151); // live entries are never capped
    expect(answeredElsewhereCalls.has('live-149')).toBe(true);
  });

  it('remembers a departed member of one call for ten minutes', () => {
    departedGroupMembers.mark('c1', 'u1');
    expect([departedGroupMembers.has('c1', 'u1'), departedGroupMembers.has('c2', 'u1')]).toEqual([true, false]);
    vi.advanceTimersByTime(10 * MIN);
    expect(departedGroupMembers.has('c1', 'u1')).toBe(false);
  });
});
