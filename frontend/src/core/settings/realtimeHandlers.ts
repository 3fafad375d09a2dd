// Realtime rows of the settings domain.
import { registerRealtimeHandlers } from '../realtime/registry';
import { mergeRemoteSettings } from './settings';

registerRealtimeHandlers({
  'settings.updated': (p) => mergeRemoteSettings(p),
});
