import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSearchRunner, type SearchView } from './searchRunner';

describe('debounced search', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function runner(run: (q: string) => Promise<readonly string[]>) {
    const views: SearchView<string>[] = [];
    const onError = vi.fn();
    const r = createSearchRunner<string>({ run, onChange: (v) => views.push(v), onError });
    return { r, views, onError, last: () => views.at(-1) };
  }

  it('asks once per pause, keeps loading until 380 ms after the keystroke, then shows the answer', async () => {
    const run = vi.fn((q: string) => Promise.resolve([q]));
    const { r, last } = runner(run);
    r.update('a');
    r.update('an');
    await vi.advanceTimersByTimeAsync(280);
    expect(run).toHaveBeenCalledExactlyOnceWith('an');
    expect(last()).toEqual({ results: ['an'], loading: true });
    await vi.advanceTimersByTimeAsync(100);
    expect(last()).toEqual({ results: ['an'], loading: false });
  });

  it('drops the late answer of an older search', async () => {
    let answerOld: (v: readonly string[]) => void = () => {};
    const slow = new Promise<readonly string[]>((resolve) => (answerOld = resolve));
    const run = vi.fn((q: string) => (q === 'old' ? slow : Promise.resolve(['new'])));
    const { r, last } = runner(run);
    r.update('old');
    await vi.advanceTimersByTimeAsync(280);
    r.update('fresh');
    await vi.advanceTimersByTimeAsync(400);
    answerOld(['old']);
    await vi.advanceTimersByTimeAsync(400);
    expect(last()).toEqual({ results: ['new'], loading: false });
  });

  it('reports a failure once and ends the search on a blank query', async () => {
    const { r, onError, last } = runner(() => Promise.reject(new Error('boom')));
    r.update('x');
    await vi.advanceTimersByTimeAsync(700);
    expect(onError).toHaveBeenCalledOnce();
    expect(last()).toEqual({ results: [], loading: false });
    r.update('y');
    r.update('   ');
    await vi.advanceTimersByTimeAsync(700);
    expect(onError).toHaveBeenCalledOnce();
    expect(last()).toEqual({ results: [], loading: false });
  });
});
