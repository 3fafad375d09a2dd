// Test double of the host bridge: records every invocation and answers through a handler.
import type { HostEventName } from '../src/core/transport/hostEvents';

export interface BridgeCall {
  readonly cmd: string;
  readonly args: Readonly<Record<string, unknown>>;
}

export type BridgeHandler = (cmd: string, args: Readonly<Record<string, unknown>>) => unknown;

export function installFakeBridge(handler: BridgeHandler = () => null) {
  const calls: BridgeCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      try {
        return Promise.resolve(handler(cmd, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    transformCallback: () => 0,
    listen: (event: string, cb: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set.add(cb));
      return Promise.resolve(() => void set.delete(cb));
    },
    convertFileSrc: (path: string) => `https://app.korvallin.internal/__media/${encodeURIComponent(path)}`,
  };
  (window as unknown as { __KORVALLIN_IPC__?: unknown }).__KORVALLIN_IPC__ = bridge;
  return {
    calls,
    /** Calls other than the diagnostic mirror lines every log entry makes. */
    commands: () => calls.filter((c) => c.cmd !== 'append_diagnostic_log'),
    /** Delivers a host event to the page's current listeners. */
    emit: (event: HostEventName, payload: unknown = null) => listeners.get(event)?.forEach((cb) => cb(payload)),
    uninstall: () => {
      delete (window as unknown as { __KORVALLIN_IPC__?: unknown }).__KORVALLIN_IPC__;
    },
  };
}
