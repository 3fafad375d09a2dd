// The one place desktop and web differ for commands: the host over its bridge, or web mode's own answers.
import { bridgeMissing, hasHostBridge, hostInvoke } from './hostBridge';
import type { HostCommandName } from './hostCommands';
import { webCommandFallback } from './webRuntime';

export interface Transport {
  readonly kind: 'desktop' | 'web';
  /** A command of the wrapper: the host answers it, or web mode's REST fallback does. */
  command(name: string, args?: object): Promise<unknown>;
  /** A command only the host has: without a host it fails. */
  hostCommand(name: HostCommandName, args?: object): Promise<unknown>;
}

const desktopTransport: Transport = {
  kind: 'desktop',
  command: hostInvoke,
  hostCommand: hostInvoke,
};

const webTransport: Transport = {
  kind: 'web',
  command: webCommandFallback,
  hostCommand: () => Promise.reject(bridgeMissing()),
};

/** The host injects its bridge before any script runs, so the answer holds for the page's life. */
export function currentTransport(): Transport {
  return hasHostBridge() ? desktopTransport : webTransport;
}

/** Invokes a command only the host has, without the wrapper's log lines. */
export function hostCommand(name: HostCommandName, args?: object): Promise<unknown> {
  return currentTransport().hostCommand(name, args);
}
