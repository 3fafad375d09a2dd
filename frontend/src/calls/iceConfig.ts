// ICE servers for peer connections and conference rooms, read once per page with a STUN-only fallback.
import { api } from '../core/api';
import { isRecord } from '../core/model';
import { errorText, logWebrtc } from '../core/platform';

export interface IceServer {
  readonly urls: string | readonly string[];
  readonly username?: string;
  readonly credential?: string;
}

export interface IceConfig {
  readonly iceServers: readonly IceServer[];
  readonly iceCandidatePoolSize: number;
}

const POOL_SIZE = 4;
const FALLBACK_STUN_URL: string = import.meta.env.VITE_KORVALLIN_STUN_FALLBACK_URL || 'stun:stun.l.google.com:19302';

export const FALLBACK_ICE_CONFIG: IceConfig = { iceServers: [{ urls: FALLBACK_STUN_URL }], iceCandidatePoolSize: POOL_SIZE };

/** The server's list as peer connections take it: malformed entries and blank addresses left out. */
export function normalizeIceServers(raw: unknown): IceServer[] {
  if (!Array.isArray(raw)) return [];
  const servers: IceServer[] = [];
  for (const entry of raw) {
    if (!isRecord(entry)) continue;
    let urls: string | string[];
    if (typeof entry.urls === 'string') {
      urls = entry.urls.trim();
      if (!urls) continue;
    } else if (Array.isArray(entry.urls)) {
      urls = entry.urls.filter((u): u is string => typeof u === 'string' && u.trim() !== '');
      if (urls.length === 0) continue;
    } else {
      continue;
    }
    servers.push({
      urls,
      ...(typeof entry.username === 'string' ? { username: entry.username } : {}),
      ...(typeof entry.credential === 'string' ? { credential: entry.credential } : {}),
    });
  }
  return servers;
}

const urlsOf = (server: IceServer): readonly string[] => (typeof server.urls === 'string' ? [server.urls] : server.urls);

export function iceConfigHasTurn(config: IceConfig): boolean {
  return config.iceServers.some((server) => urlsOf(server).some((url) => /^turns?:/i.test(url)));
}

let cached: IceConfig | null = null;
let pending: Promise<IceConfig> | null = null;

async function fetchIceConfig(): Promise<IceConfig> {
  try {
    const servers = normalizeIceServers(await api.getWebrtcConfig());
    const config = servers.length > 0 ? { iceServers: servers, iceCandidatePoolSize: POOL_SIZE } : FALLBACK_ICE_CONFIG;
    if (!iceConfigHasTurn(config)) logWebrtc('ICE config warning: no TURN server — calls may fail behind NAT');
    logWebrtc(`ICE config loaded servers=${servers.length}`);
    return config;
  } catch (error) {
    logWebrtc(`ICE config fallback: ${errorText(error)}`);
    return FALLBACK_ICE_CONFIG;
  }
}

export function loadWebrtcConfig(): Promise<IceConfig> {
  if (cached) return Promise.resolve(cached);
  if (pending) return pending;
  const load = fetchIceConfig().then((config) => {
    if (pending === load) cached = config;
    return config;
  });
  pending = load;
  void load.finally(() => {
    if (pending === load) pending = null;
  });
  return load;
}

export function invalidateWebrtcConfig(): void {
  cached = null;
  pending = null;
}
