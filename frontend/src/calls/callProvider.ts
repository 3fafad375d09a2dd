// Which call service this installation uses: the conference server for one-to-one calls (with mesh
// group calls), or the hosted conference provider when the build asks for it. Answers last the page.
import { api } from '../core/api';
import { isRecord } from '../core/model';
import { errorText, logCall, platformKind } from '../core/platform';

export type CallProvider = 'jitsi' | 'legacy';

export interface ConferenceConfig {
  readonly enabled: boolean;
  readonly url: string;
}

const BUILD_PROVIDER: string = import.meta.env.VITE_KORVALLIN_CALL_PROVIDER ?? '';
const CONFERENCE_OFF: ConferenceConfig = { enabled: false, url: '' };

/** One answer per page: concurrent callers share the pending read. */
function oncePerPage<T>(read: () => Promise<T>): () => Promise<T> {
  let answer: Promise<T> | null = null;
  return () => (answer ??= read());
}

const conference = oncePerPage(async (): Promise<ConferenceConfig> => {
  try {
    const reply = await api.getLiveKitConfig();
    const url = isRecord(reply) && typeof reply.url === 'string' ? reply.url.trim() : '';
    const config = { enabled: isRecord(reply) && reply.enabled === true && url !== '', url };
    logCall(`livekit config enabled=${config.enabled} url=${config.url || 'none'}`);
    return config;
  } catch (error) {
    logCall(`livekit config unavailable: ${errorText(error)}`);
    return CONFERENCE_OFF;
  }
});

export const loadConferenceConfig = (): Promise<ConferenceConfig> => conference();

const availability = oncePerPage(async (): Promise<boolean> => {
  const { enabled } = await loadConferenceConfig();
  const platform = platformKind();
  logCall(enabled ? `call engine livekit 1:1 platform=${platform} (group=mesh-webrtc)` : `call engine livekit unavailable platform=${platform}`);
  return enabled;
});

export const isConferenceAvailable = (): Promise<boolean> => availability();

/** The provider a build value and the server's hosted settings choose; "legacy" whenever either says no. */
export async function chooseCallProvider(buildValue: string, readHosted: () => Promise<unknown>): Promise<CallProvider> {
  if (buildValue.trim().toLowerCase() !== 'jitsi') return 'legacy';
  try {
    const reply = await readHosted();
    const qualifies =
      isRecord(reply) && reply.enabled === true && typeof reply.domain === 'string' && reply.domain.trim() !== '' && reply.call_provider === 'jitsi';
    return qualifies ? 'jitsi' : 'legacy';
  } catch {
    return 'legacy';
  }
}

const provider = oncePerPage(() => chooseCallProvider(BUILD_PROVIDER, () => api.getJitsiConfig()));

export const resolveCallProvider = (): Promise<CallProvider> => provider();
