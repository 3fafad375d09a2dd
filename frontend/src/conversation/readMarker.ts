// Read marking of the open chat while the user reads it: single flight, and one follow-up for the newest message
// that arrived meanwhile.
import type { ChatMessage } from '../core/model';

export interface ReadMarkerDeps {
  /** Whether the newest messages are in front of the user now. */
  readonly reading: () => boolean;
  readonly lastMessage: () => ChatMessage | undefined;
  readonly currentUserId: () => string;
  readonly markRead: (lastReadMessageId: string) => Promise<unknown>;
  readonly clearUnread: () => void;
}

export function createReadMarker(deps: ReadMarkerDeps) {
  let lastMarkedId = '';
  let inFlight = false;
  let pendingId = '';

  async function mark(force = false): Promise<void> {
    if (!deps.reading()) return;
    const last = deps.lastMessage();
    const me = deps.currentUserId();
    if (!last || me === '' || last.sender_id === me) return;
    if (inFlight) {
      pendingId = last.id;
      return;
    }
    if (!force && lastMarkedId === last.id) return;
    deps.clearUnread();
    inFlight = true;
    try {
      await deps.markRead(last.id);
      lastMarkedId = last.id;
    } catch {
      // The next trigger tries again: only a success is remembered.
    } finally {
      inFlight = false;
      const next = pendingId;
      pendingId = '';
      if (next !== '' && next !== lastMarkedId) await mark(true);
    }
  }

  return {
    mark,
    reset(): void {
      lastMarkedId = '';
      pendingId = '';
    },
  };
}
