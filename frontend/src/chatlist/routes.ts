// The chat list's routes.
import { registerRoutes } from '../core/session';

registerRoutes({
  chats: { title: 'Чаты', load: () => import('./ChatListScreen.svelte') },
  'settings-chat-folders': { title: 'Папки чатов', load: () => import('./ChatFoldersPage.svelte') },
});
