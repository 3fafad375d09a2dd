// What the route knows without waiting: the provider and whether a conference server is configured,
// each remembered once its answer came.
import { isConferenceAvailable, resolveCallProvider, type CallProvider } from '../callProvider';

export const routeFlags = {
  provider: null as CallProvider | null,
  conferenceAvailable: null as boolean | null,
  /** The availability answer, asked for when not yet known. */
  async conferenceProbe(): Promise<boolean> {
    if (routeFlags.conferenceAvailable !== null) return routeFlags.conferenceAvailable;
    routeFlags.conferenceAvailable = await isConferenceAvailable().catch(() => false);
    return routeFlags.conferenceAvailable;
  },
  async providerProbe(): Promise<CallProvider> {
    if (routeFlags.provider !== null) return routeFlags.provider;
    routeFlags.provider = await resolveCallProvider().catch((): CallProvider => 'legacy');
    return routeFlags.provider;
  },
};
