// The chat list's routes. A screen built here adds `load: () => import('./TheScreen.svelte')` to its row.
import { registerRoutes } from '../shell';

registerRoutes({
  chats: { title: 'Чаты' },
  'new-group': { title: 'Новая группа' },
  'new-channel': { title: 'Новый канал' },
});
