// Memories of closed and answered calls, so that late signals never revive a call. In memory only.

const CLOSED_CONFERENCE_MS = 60_000;
const CLOSED_DIRECT_MS = 5 * 60_000;
const ANSWERED_ELSEWHERE_MS = 10 * 60_000;
const ANSWERED_ELSEWHERE_SWEEP_ABOVE = 100;
const DEPARTED_MS = 10 * 60_000;

/** Ids forgotten a fixed time after marking, each on its own timer. */
function timedIdSet(lifetimeMs: number) {
  const ids = new Map<string, ReturnType<typeof setTimeout>>();
  return {
    mark(id: string): void {
      if (!id) return;
      clearTimeout(ids.get(id));
      ids.set(id, setTimeout(() => ids.delete(id), lifetimeMs));
    },
    has: (id: string): boolean => ids.has(id),
    clear(): void {
      for (const timer of ids.values()) clearTimeout(timer);
      ids.clear();
    },
  };
}

export const closedConferenceCalls = timedIdSet(CLOSED_CONFERENCE_MS);
export const closedHostedCalls = timedIdSet(CLOSED_CONFERENCE_MS);

const closedDirect = new Map<string, number>();

function sweepClosedDirect(now: number): void {
  for (const [id, at] of closedDirect) if (now - at >= CLOSED_DIRECT_MS) closedDirect.delete(id);
}

export const closedDirectCalls = {
  mark(id: string): void {
    if (!id) return;
    const now = Date.now();
    sweepClosedDirect(now);
    closedDirect.set(id, now);
  },
  has(id: string): boolean {
    sweepClosedDirect(Date.now());
    return closedDirect.has(id);
  },
  /** A join from presence reopens the call. */
  forget(id: string): void {
    sweepClosedDirect(Date.now());
    closedDirect.delete(id);
  },
  clear: (): void => closedDirect.clear(),
};

const answeredElsewhere = new Map<string, number>();

export const answeredElsewhereCalls = {
  mark(id: string): void {
    if (!id) return;
    const now = Date.now();
    answeredElsewhere.set(id, now + ANSWERED_ELSEWHERE_MS);
    if (answeredElsewhere.size <= ANSWERED_ELSEWHERE_SWEEP_ABOVE) return;
    for (const [key, expiry] of answeredElsewhere) if (expiry <= now) answeredElsewhere.delete(key);
  },
  has(id: string): boolean {
    const expiry = answeredElsewhere.get(id);
    return expiry !== undefined && expiry > Date.now();
  },
  size: (): number => answeredElsewhere.size,
  clear: (): void => answeredElsewhere.clear(),
};

const departed = new Map<string, Map<string, number>>();

function sweepDeparted(now: number): void {
  for (const [callId, members] of departed) {
    for (const [userId, at] of members) if (now - at >= DEPARTED_MS) members.delete(userId);
    if (members.size === 0) departed.delete(callId);
  }
}

export const departedGroupMembers = {
  mark(callId: string, userId: string): void {
    if (!callId || !userId) return;
    const now = Date.now();
    sweepDeparted(now);
    const members = departed.get(callId) ?? new Map<string, number>();
    members.set(userId, now);
    departed.set(callId, members);
  },
  has(callId: string, userId: string): boolean {
    sweepDeparted(Date.now());
    return departed.get(callId)?.has(userId) ?? false;
  },
  forget(callId: string, userId: string): void {
    sweepDeparted(Date.now());
    departed.get(callId)?.delete(userId);
  },
  clear: (): void => departed.clear(),
};
