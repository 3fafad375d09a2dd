// The one gate for named commands: logged, then carried by the page's transport.
import { logDev, type DevLogCategory } from '../platform/devLog';
import { asApiError } from '../platform/errors';
import { currentTransport } from '../transport/transport';
import type { WrapperCommandName } from './commands';

const VPN_COMMANDS: ReadonlySet<WrapperCommandName> = new Set(['vpn_info', 'vpn_status', 'vpn_connect', 'vpn_disconnect']);

const refusedListeners = new Set<() => void>();

/** Called whenever a command answers that the session is no longer valid (the server refused its renewal). */
export function onSessionRefused(listener: () => void): () => void {
  refusedListeners.add(listener);
  return () => void refusedListeners.delete(listener);
}

export async function invokeCommand<T = unknown>(command: WrapperCommandName, args?: object): Promise<T> {
  const started = performance.now();
  const category: DevLogCategory = VPN_COMMANDS.has(command) ? 'VPN' : 'NETWORK';
  logDev(category, `${command} request`);
  try {
    const result = await currentTransport().command(command, args);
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
