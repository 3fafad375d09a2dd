// The conversation's routes: the chat itself and the screens that administer it.
import { registerRoutes } from '../shell';

registerRoutes({
  chat: { title: 'Чат', load: () => import('./ChatScreen.svelte') },
  'chat-settings': { title: 'Настройки чата' },
  'chat-roles': { title: 'Роли' },
  'chat-edit': { title: 'Изменить' },
  'chat-permissions': { title: 'Разрешения' },
  'chat-admins': { title: 'Администраторы' },
});
