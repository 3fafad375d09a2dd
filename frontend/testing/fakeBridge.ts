// Test double of the host bridge: records every invocation and answers through a handler. Commands and events are
// typed by the page's name tables, so a test that answers or looks for a misspelt name fails the type check.
import type { WrapperCommandName } from '../src/core/api/commands';
import type { HostCommandName } from '../src/core/transport/hostCommands';
import type { HostEventName } from '../src/core/transport/hostEventNames';

export type BridgeCommandName = WrapperCommandName | HostCommandName;

export interface BridgeCall {
  readonly cmd: BridgeCommandName;
  readonly args: Readonly<Record<string, unknown>>;
}

export type BridgeHandler = (cmd: BridgeCommandName, args: Readonly<Record<string, unknown>>) => unknown;

export function installFakeBridge(handler: BridgeHandler = () => null) {
  const calls: BridgeCall[] = [];
  const listeners = new Map<HostEventName, Set<(payload: unknown) => void>>();
  const bridge = {
    invoke: (cmd: BridgeCommandName, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      try {
        return Promise.resolve(handler(cmd, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    transformCallback: () => 0,
    listen: (event: HostEventName, cb: (payload: unknown) => void) => {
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
