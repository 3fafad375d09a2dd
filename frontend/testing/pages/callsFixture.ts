// The call overlay alone, for tests and benchmarks: a group call of ten whose every member sends a
// camera drawn on a canvas. Built only by tests (frontend/vite.pages.config.ts), never shipped.
import { flushSync, mount } from 'svelte';
import '../../src/app.css';
import CallOverlay from '../../src/calls/CallOverlay.svelte';
import { drawSynthetic, type Synthetic } from '../../src/calls/preview/previewCall';
import { callMedia, callSession, groupCallMedia, type ActiveCall } from '../../src/calls/session';
import { speakingUserIds } from '../../src/calls/speaking';
import type { User } from '../../src/core/model';
import { setCurrentUser } from '../../src/core/session';

const NAMES = ['Анна Звонкова', 'Борис Ответов', 'Вера Поздняя', 'Глеб Тихий', 'Дарья Светлова', 'Егор Быстров', 'Жанна Громова', 'Захар Ясный', 'Инна Лесная', 'Кирилл Морской'];
// Tiles are at most a few hundred pixels wide: a quarter of the full canvas is plenty.
const CANVAS_SCALE = 0.25;

const person = (name: string, i: number): User => {
  const [first, last] = name.split(' ');
  return { id: `member-${i + 1}`, username: `member${i + 1}`, first_name: first, last_name: last, avatar_url: '' };
};

let painters: Synthetic[] = [];

/** Puts a group call of `users` (the first is the local user) on screen, each with a painted camera. */
function showCall(users: readonly User[], patch: Partial<ActiveCall> = {}): void {
  for (const p of painters) p.stop();
  painters = users.map((u) => drawSynthetic(u, 'camera', CANVAS_SCALE));
  const [me, ...others] = users;
  setCurrentUser(me ?? null);
  groupCallMedia.set(Object.fromEntries(others.map((u, i) => [u.id, painters[i + 1].stream])));
  callMedia.set({ local: painters[0]?.stream ?? null, remote: null });
  callSession.set({
    id: 'fixture-call',
    peer: { id: 'chat:fixture', username: 'fixture', first_name: 'Созвон', last_name: '', avatar_url: '' },
    localUser: me,
    kind: 'video',
    state: 'active',
    muted: false,
    speaker: true,
    localInitiated: true,
    startedAt: Date.now() - 83_000,
    isGroup: true,
    title: 'Созвон',
    groupChatId: 'fixture',
    participants: users,
    videoSource: 'camera',
    remoteVideoSources: Object.fromEntries(others.map((u) => [u.id, 'camera'])),
    ...patch,
  });
}

const users = NAMES.map(person);
const target = document.getElementById('fixture');
if (!target) throw new Error('missing #fixture element');
mount(CallOverlay, { target, props: { inline: true, desktopIncomingHandled: true } });
showCall(users);

const fixture = {
  ids: users.map((u) => u.id),
  /** Sets who speaks and answers the milliseconds until the overlay's DOM, style and layout are up to date. */
  setSpeaking(ids: readonly string[]): number {
    const started = performance.now();
    speakingUserIds.set(ids);
    flushSync();
    void target.offsetHeight;
    return performance.now() - started;
  },
  showCall,
};
(window as unknown as { callsFixture: typeof fixture }).callsFixture = fixture;
