// The one gate for named commands: the host when its bridge is present, else web mode's REST fallback.
import { logDev, type DevLogCategory } from '../platform/devLog';
import { asApiError } from '../platform/errors';
import { hasHostBridge, hostInvoke } from '../transport/hostBridge';
import { webCommandFallback } from '../transport/webRuntime';

const VPN_COMMANDS: ReadonlySet<string> = new Set(['vpn_info', 'vpn_status', 'vpn_connect', 'vpn_disconnect']);

const refusedListeners = new Set<() => void>();

/** Called whenever a command answers that the session is no longer valid (the server refused its renewal). */
export function onSessionRefused(listener: () => void): () => void {
  refusedListeners.add(listener);
  return () => void refusedListeners.delete(listener);
}

export async function invokeCommand<T = unknown>(command: string, args?: object): Promise<T> {
  const started = performance.now();
  const category: DevLogCategory = VPN_COMMANDS.has(command) ? 'VPN' : 'NETWORK';
  logDev(category, `${command} request`);
  try {
    const result = hasHostBridge() ? await hostInvoke(command, args ?? {}) : await webCommandFallback(command, args);
    logDev(category, `${command} response OK (${Math.round(performance.now() - started)}ms)`);
    return result as T;
  } catch (error) {
    const text = `${command} failed (${Math.round(performance.now() - started)}ms)`;
    if (category === 'VPN') logDev('VPN', text, error);
    logDev('ERROR', text, error);
    if (asApiError(error)?.kind === 'unauthenticated') refusedListeners.forEach((listener) => listener());
    throw error;
  }
}
