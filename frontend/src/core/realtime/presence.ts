// Other users' presence as the server and their messages report it.
import { get, writable, type Readable } from 'svelte/store';

export interface Presence {
  readonly is_online: boolean;
  readonly last_seen_at?: string;
  readonly last_seen_hidden: boolean;
}

const state = writable<Readonly<Record<string, Presence>>>({});
export const presenceByUser: Readable<Readonly<Record<string, Presence>>> = { subscribe: state.subscribe };

const instant = (t: string | undefined) => {
  const ms = Date.parse(t ?? '');
  return Number.isFinite(ms) ? ms : 0;
};

function store(userId: string, entry: Presence): void {
  state.update((map) => ({ ...map, [userId]: entry }));
}

export interface PresenceReport {
  readonly userId: string;
  readonly online: boolean;
  readonly lastSeenAt?: string;
  readonly hidden?: boolean;
}

// A later last-seen time already held is kept.
function reported(stored: Presence | undefined, { online, lastSeenAt, hidden = false }: PresenceReport): Presence {
  const keepStored = stored !== undefined && instant(stored.last_seen_at) > instant(lastSeenAt);
  return { is_online: online, last_seen_at: keepStored ? stored.last_seen_at : lastSeenAt, last_seen_hidden: hidden };
}

/** Many users at once (a sync's chats): one new map for all of them, not one copy of the map per user. */
export function setPresences(reports: readonly PresenceReport[]): void {
  if (reports.length === 0) return;
  state.update((map) => {
    const next = { ...map };
    for (const report of reports) next[report.userId] = reported(next[report.userId], report);
    return next;
  });
}

export function setPresence(userId: string, online: boolean, lastSeenAt?: string, hidden = false): void {
  setPresences([{ userId, online, lastSeenAt, hidden }]);
}

/** A message from the user just arrived: online now, unless the user hides the last-seen time. */
export function notePresenceFromMessage(userId: string, at: string = new Date().toISOString(), hidden = false): void {
  const stored = get(state)[userId];
  const hides = hidden || stored?.last_seen_hidden === true;
  const parsed = Date.parse(at);
  const messageInstant = Number.isFinite(parsed) ? parsed : Date.now();
  const keepStored = stored !== undefined && instant(stored.last_seen_at) > messageInstant;
  store(userId, { is_online: !hides, last_seen_at: keepStored ? stored.last_seen_at : at, last_seen_hidden: hides });
}
