// One line per user action of the recorders and calls, kept in the developer log and on disk.
import { appendDiagnosticLine, logChat } from '../core/platform';

const fieldText = (value: unknown): string => (typeof value === 'string' ? value : JSON.stringify(value));

export function userActionLine(name: string, fields: Readonly<Record<string, unknown>>, now = new Date()): string {
  const parts = [now.toISOString(), `action=${name}`, ...Object.entries(fields).map(([k, v]) => `${k}=${fieldText(v)}`)];
  return parts.join(' ').trim();
}

export function logUserAction(name: string, fields: Readonly<Record<string, unknown>> = {}): void {
  const line = userActionLine(name, fields);
  logChat(line);
  void appendDiagnosticLine(name.startsWith('circle_') ? 'circles.log' : 'actions.log', line).catch(() => undefined);
}
