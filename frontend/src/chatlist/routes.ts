// The chat list's routes.
import { registerRoutes } from '../shell';

registerRoutes({
  chats: { title: 'Чаты', load: () => import('./ChatListScreen.svelte') },
  'new-group': { title: 'Новая группа' },
  'new-channel': { title: 'Новый канал' },
  'settings-chat-folders': { title: 'Папки чатов', load: () => import('./ChatFoldersPage.svelte') },
});
