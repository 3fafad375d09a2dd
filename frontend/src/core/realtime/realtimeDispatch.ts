// Every realtime event to the row its domain registered for its type; the only reader of realtime events.
import { isRecord } from '../model/guards';
import { logNetwork } from '../platform/devLog';
import { realtimeRowOf } from './registry';

export interface RealtimeEvent {
  readonly type: string;
  readonly payload?: unknown;
}

/** Events are handled one by one in arrival order; a failing handler never stops the next event. */
export function handleRealtimeEvent(event: unknown): void {
  if (!isRecord(event) || typeof event.type !== 'string') {
    logNetwork('realtime event ignored: not an event');
    return;
  }
  const row = realtimeRowOf(event.type);
  if (!row) {
    logNetwork(`realtime event ignored: unknown type ${event.type}`);
    return;
  }
  const payload = isRecord(event.payload) ? event.payload : null;
  if (!payload && !row.anyPayload) {
    logNetwork(`realtime event ignored: ${event.type} without a payload`);
    return;
  }
  try {
    if (row.handle(payload ?? {}, event.payload, event.type) === false) logNetwork(`realtime event ignored: ${event.type} lacks fields`);
  } catch (error) {
    // A malformed payload must never break the dispatch of the next event.
    logNetwork(`realtime event failed: ${event.type}`, error);
  }
}
