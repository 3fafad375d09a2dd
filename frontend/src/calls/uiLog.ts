// Throttled UI lines of the call screens: the same name with the same values is logged once per 400 ms.
import { logCall } from '../core/platform';

const THROTTLE_MS = 400;
const lastLogged = new Map<string, number>();

function valueText(value: unknown): string {
  if (value === undefined) return '∅';
  if (value === null) return 'null';
  if (typeof value === 'boolean') return value ? 'yes' : 'no';
  if (typeof value === 'string' || typeof value === 'number') return String(value);
  return JSON.stringify(value);
}

export function uiLine(name: string, fields: Readonly<Record<string, unknown>>): string {
  return ['UI', name, ...Object.entries(fields).map(([key, value]) => `${key}=${valueText(value)}`)].join(' ');
}

export function logCallUi(name: string, fields: Readonly<Record<string, unknown>>): void {
  const line = uiLine(name, fields);
  const now = Date.now();
  const last = lastLogged.get(line);
  if (last !== undefined && now - last < THROTTLE_MS) return;
  lastLogged.set(line, now);
  logCall(line);
}
