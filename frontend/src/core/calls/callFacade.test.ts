import { writable } from 'svelte/store';
import { expect, it } from 'vitest';
import { callSession, installCallFacade, type CallSessionView } from './callFacade';

it('gives a screen that subscribed before the calls code arrived the running call once it is installed', () => {
  const seen: Array<string | null> = [];
  const stop = callSession.subscribe((call) => seen.push(call?.id ?? null));
  const running = writable<CallSessionView | null>(null);
  const remove = installCallFacade({ sessionStore: running });
  running.set({ id: 'call-1', state: 'active' });
  remove();
  stop();
  expect(seen).toEqual([null, 'call-1', null]);
});
