// Realtime event type -> handler. Each domain adds its own rows; the dispatch looks them up by type.
import type { Rec } from '../model/guards';

/** Answers false when the payload lacks what the handler needs. `raw` is the payload as it came. */
export type RealtimeHandler = (payload: Rec, raw: unknown, type: string) => boolean | void;

export interface RealtimeRow {
  readonly handle: RealtimeHandler;
  /** Handled even when the payload is no object (it then reads as an empty record). */
  readonly anyPayload?: boolean;
}

const rows = new Map<string, RealtimeRow>();

/** Adds a domain's rows; a type registered twice is a wiring fault and throws at start-up. */
export function registerRealtimeHandlers(table: Readonly<Record<string, RealtimeHandler | RealtimeRow>>): void {
  for (const [type, entry] of Object.entries(table)) {
    if (rows.has(type)) throw new Error(`realtime handler for ${type} registered twice`);
    rows.set(type, typeof entry === 'function' ? { handle: entry } : entry);
  }
}

export const realtimeRowOf = (type: string): RealtimeRow | undefined => rows.get(type);

export const registeredRealtimeTypes = (): readonly string[] => [...rows.keys()];
