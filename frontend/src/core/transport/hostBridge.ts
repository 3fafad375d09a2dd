// The page's only door to the desktop host: the bridge object the host injects before any script runs.
import type { WrapperCommandName } from '../api/commands';
import type { HostCommandName } from './hostCommands';
import type { HostEventName } from './hostEventNames';

export interface HostBridge {
  invoke(cmd: string, args?: object): Promise<unknown>;
  transformCallback(cb: (payload: unknown) => void, once?: boolean): number;
  listen(event: HostEventName, cb: (payload: unknown) => void): Promise<() => void>;
  convertFileSrc(path: string): string;
}

type BridgeWindow = { __KORVALLIN_IPC__?: Partial<HostBridge> };

function bridgeObject(): Partial<HostBridge> | null {
  if (typeof window === 'undefined') return null;
  const bridge = (window as unknown as BridgeWindow).__KORVALLIN_IPC__;
  return bridge && typeof bridge === 'object' ? bridge : null;
}

/** The failure of every host call made without a host. */
export const bridgeMissing = (): Error => new Error('host bridge is not available');

/** The transport's one test of where the page runs: the bridge object is on the window. */
export function hasHostBridge(): boolean {
  return bridgeObject() !== null;
}

/** Invokes a host command directly, without the command wrapper's log lines. */
export function hostInvoke(cmd: WrapperCommandName | HostCommandName, args: object = {}): Promise<unknown> {
  const bridge = bridgeObject();
  if (!bridge || typeof bridge.invoke !== 'function') {
    return Promise.reject(bridgeMissing());
  }
  try {
    return Promise.resolve(bridge.invoke(cmd, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Subscribes to a host event; resolves with the unsubscribe function. */
export function hostListen(event: HostEventName, cb: (payload: unknown) => void): Promise<() => void> {
  const bridge = bridgeObject();
  if (!bridge || typeof bridge.listen !== 'function') {
    return Promise.reject(bridgeMissing());
  }
  return bridge.listen(event, cb);
}

/** URL under which the page may load a file of the host's media cache. */
export function hostFileUrl(path: string): string {
  const bridge = bridgeObject();
  if (!bridge || typeof bridge.convertFileSrc !== 'function') throw bridgeMissing();
  return bridge.convertFileSrc(path);
}

const CONTENT_RANGE_TOTAL = /\/(\d+)$/;

/**
 * A file of the host's media cache, read through the app's media path one range at a time (each answer
 * carries a few MiB at most) and joined as a blob, so no copy of a large file sits in the script heap.
 */
export async function readHostFile(path: string, mime: string): Promise<Blob> {
  const url = hostFileUrl(path);
  const pieces: Blob[] = [];
  for (let offset = 0; ; ) {
    const response = await fetch(url, { headers: { Range: `bytes=${offset}-` } });
    if (response.status !== 206 && response.status !== 200) throw new Error(`media read failed: ${response.status}`);
    const piece = await response.blob();
    pieces.push(piece);
    offset += piece.size;
    const total = Number(CONTENT_RANGE_TOTAL.exec(response.headers.get('Content-Range') ?? '')?.[1]);
    if (response.status === 200 || piece.size === 0 || !(offset < total)) break;
  }
  return new Blob(pieces, { type: mime });
}
