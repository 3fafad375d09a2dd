// Realtime rows of the session domain: a user's profile changed, possibly the signed-in user's own.
import { patchPeerInChats } from '../chats/chats';
import { readUser } from '../model/readers';
import { dispatchWindowEvent } from '../platform/windowEvents';
import { registerRealtimeHandlers } from '../realtime/registry';
import { cacheProfileAppearanceFromUser, extractProfileAppearance, prefetchProfileAppearanceMedia } from '../settings/profileAppearance';
import { currentUserId, setCurrentUser } from './routes';

registerRealtimeHandlers({
  'profile.updated': (p) => {
    patchPeerInChats(p);
    const user = readUser(p);
    if (!user) return;
    cacheProfileAppearanceFromUser(user);
    prefetchProfileAppearanceMedia(extractProfileAppearance(user));
    dispatchWindowEvent('tarnivelkos:profile-updated', user);
    if (user.id === currentUserId()) setCurrentUser(user);
  },
});
