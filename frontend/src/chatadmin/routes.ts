// The screens that create and administer groups and channels.
import { registerRoutes } from '../core/session';

registerRoutes({
  'new-group': { title: 'Новая группа', load: () => import('./NewGroup.svelte') },
  'new-channel': { title: 'Новый канал', load: () => import('./NewChannel.svelte') },
  'chat-settings': { title: 'Настройки чата', load: () => import('./ChatSettingsScreen.svelte') },
  'chat-roles': { title: 'Роли', load: () => import('./ChatRolesScreen.svelte') },
  'chat-edit': { title: 'Изменить', load: () => import('./ChatEditScreen.svelte') },
  'chat-permissions': { title: 'Разрешения', load: () => import('./ChatPermissionsScreen.svelte') },
  'chat-admins': { title: 'Администраторы', load: () => import('./ChatAdminsScreen.svelte') },
});
