// The one place desktop and web differ: the host over its bridge, or web mode's own answers and browser storage.
import type { WrapperCommandName } from '../api/commands';
import { hostMediaBlob, hostMediaShownUrl } from './desktopMedia';
import { bridgeMissing, hasHostBridge, hostInvoke, hostListen } from './hostBridge';
import type { HostCommandName } from './hostCommands';
import type { HostEventName } from './hostEventNames';
import { loadWebMediaBlob, webMediaShownUrl } from './webMedia';
import { listenWebRealtime } from './webRealtime';
import { webCommandFallback } from './webRuntime';

export type TransportKind = 'desktop' | 'web';

type Listener = (payload: unknown) => void;

export interface Transport {
  readonly kind: TransportKind;
  /** A command of the wrapper: the host answers it, or web mode's REST fallback does. */
  command(name: WrapperCommandName, args?: object): Promise<unknown>;
  /** A command only the host has: without a host it fails. */
  hostCommand(name: HostCommandName, args?: object): Promise<unknown>;
  /** The host's bridge carries at most 32 MiB a message, so it takes a large upload in pieces it holds. */
  readonly stagesLargeUploads: boolean;
  /** A media file's bytes: the host's download, or web mode's Cache Storage copy. */
  mediaBlob(url: string): Promise<Blob>;
  /** An address the page can show a media file from: the host's cached copy, or a blob: URL of web mode's copy. */
  mediaShownUrl(url: string, mime?: string): Promise<string>;
  /** Hands the realtime link's frames and status changes to the page; resolves with the unsubscribe. */
  listenRealtime(onEvent: Listener, onStatus: Listener): Promise<() => void>;
  /** Hands a host event's payloads to `cb`; resolves with the unsubscribe. Without a host no such event comes. */
  listen(event: HostEventName, cb: Listener): Promise<() => void>;
}

async function listenHostRealtime(onEvent: Listener, onStatus: Listener): Promise<() => void> {
  const offEvent = await hostListen('ws_event', onEvent);
  const offStatus = await hostListen('ws_status', onStatus);
  return () => {
    offEvent();
    offStatus();
  };
}

const desktopTransport: Transport = {
  kind: 'desktop',
  command: hostInvoke,
  hostCommand: hostInvoke,
  stagesLargeUploads: true,
  mediaBlob: hostMediaBlob,
  mediaShownUrl: hostMediaShownUrl,
  listenRealtime: listenHostRealtime,
  listen: hostListen,
};

const webTransport: Transport = {
  kind: 'web',
  command: webCommandFallback,
  hostCommand: () => Promise.reject(bridgeMissing()),
  stagesLargeUploads: false,
  mediaBlob: (url) => loadWebMediaBlob(url),
  mediaShownUrl: webMediaShownUrl,
  listenRealtime: (onEvent, onStatus) => Promise.resolve(listenWebRealtime(onEvent, onStatus)),
  listen: () => Promise.resolve(() => {}),
};

/** The host injects its bridge before any script runs, so the answer holds for the page's life. */
export function currentTransport(): Transport {
  return hasHostBridge() ? desktopTransport : webTransport;
}

/** Invokes a command only the host has, without the wrapper's log lines. */
export function hostCommand(name: HostCommandName, args?: object): Promise<unknown> {
  return currentTransport().hostCommand(name, args);
}

/** Listens to a host event; resolves with the unsubscribe. */
export function listenHostEvent(event: HostEventName, cb: Listener): Promise<() => void> {
  return currentTransport().listen(event, cb);
}
