// The page's one web-mode runtime, made on first use so the desktop build never opens a web socket.
import type { WrapperCommandName } from '../api/commands';
import { createWebClient } from './webClient';
import { createWebCommandFallback, type WebCommandFallback } from './webFallback';
import { createWebRealtime } from './webRealtime';

let fallback: WebCommandFallback | null = null;

function build(): WebCommandFallback {
  const client = createWebClient();
  return createWebCommandFallback({ client, realtime: createWebRealtime({ client }) });
}

export function webCommandFallback(command: WrapperCommandName, args?: object): Promise<unknown> {
  fallback ??= build();
  return fallback(command, args);
}

/** Replaces the runtime, for tests and benchmarks that bring their own fetch and sockets. */
export function installWebCommandFallback(next: WebCommandFallback | null): void {
  fallback = next;
}
