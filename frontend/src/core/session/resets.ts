// What each domain undoes at sign-out and when another account takes the stores: registered rows, run in phase order.
export type ResetOccasion = 'sign-out' | 'account-change';

/**
 * Sign-out runs in phases: notifications are torn down first, then the realtime link stops, then the host forgets
 * the session, then the stores empty. Within a phase rows run in the order they were registered.
 */
export const RESET_PHASES = ['notifications', 'realtime', 'host', 'stores'] as const;
export type ResetPhase = (typeof RESET_PHASES)[number];

export interface ResetRow {
  readonly name: string;
  readonly on: ResetOccasion;
  readonly phase: ResetPhase;
  readonly run: () => void | Promise<void>;
}

const rows: ResetRow[] = [];

export function registerReset(row: ResetRow): void {
  if (rows.some((r) => r.name === row.name && r.on === row.on)) throw new Error(`reset ${row.name} registered twice`);
  rows.push(row);
}

// Array sort is stable: rows of one phase keep their registration order.
const rowsFor = (on: ResetOccasion) =>
  rows.filter((r) => r.on === on).sort((a, b) => RESET_PHASES.indexOf(a.phase) - RESET_PHASES.indexOf(b.phase));

export type ResetFailure = (name: string, error: unknown) => void;

/** Runs every row of the occasion in phase order, each awaited; a failing row is reported and never stops the rest. */
export async function runResets(on: ResetOccasion, onFailure: ResetFailure): Promise<void> {
  for (const row of rowsFor(on)) {
    try {
      await row.run();
    } catch (error) {
      onFailure(row.name, error);
    }
  }
}

/** The same for rows that finish at once (store resets), so callers stay synchronous. */
export function runResetsNow(on: ResetOccasion, onFailure: ResetFailure): void {
  for (const row of rowsFor(on)) {
    try {
      const done = row.run();
      if (done instanceof Promise) done.catch((error: unknown) => onFailure(row.name, error));
    } catch (error) {
      onFailure(row.name, error);
    }
  }
}

export const registeredResets = (on: ResetOccasion): readonly string[] => rowsFor(on).map((r) => r.name);
