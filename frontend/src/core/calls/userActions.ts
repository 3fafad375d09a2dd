// What the page answers for the media checks and the user-action log until the calls front end installs its own.
import { hostCommand, logChat, logError, logSystem } from '../platform';

/** "2026-01-02T03:04:05.000Z action=name key=value …": strings as they are, other values as JSON. */
export function userActionLine(name: string, fields: Readonly<Record<string, unknown>>, now: Date): string {
  const pairs = Object.entries(fields).map(([key, value]) => `${key}=${typeof value === 'string' ? value : JSON.stringify(value)}`);
  return [`${now.toISOString()} action=${name}`, ...pairs].join(' ');
}

export const userActionFile = (name: string) => (name.startsWith('circle_') ? 'circles.log' : 'actions.log');

export function logUserActionDefault(name: string, fields: Readonly<Record<string, unknown>> = {}): void {
  const line = userActionLine(name, fields, new Date());
  logChat(line);
  // In a browser there is no host file: the developer log keeps the line.
  hostCommand('append_diagnostic_log', { file: userActionFile(name), line }).catch(() => undefined);
}

export const hasMediaCapture = () => typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getUserMedia === 'function';

export function isSecureMediaContextDefault(): boolean {
  const secure = typeof window !== 'undefined' && window.isSecureContext === true;
  if (secure) logSystem('secure media context');
  else logError('media capture needs a secure context');
  return secure;
}
