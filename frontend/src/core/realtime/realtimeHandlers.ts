// Realtime rows of the realtime domain itself: presence, and the types the front end ignores on purpose.
import { nonEmptyText } from '../model/guards';
import { setPresence } from './presence';
import { registerRealtimeHandlers } from './registry';

registerRealtimeHandlers({
  'presence.update': (p) => {
    const userId = nonEmptyText(p.user_id);
    if (!userId) return false;
    setPresence(userId, p.is_online === true, nonEmptyText(p.last_seen_at), p.last_seen_hidden === true);
  },
  'wallet.backup_updated': { handle: () => undefined, anyPayload: true },
});
