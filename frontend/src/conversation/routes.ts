// The conversation's route: the chat itself (the screens that administer it live in chatadmin).
import { registerRoutes } from '../core/session';

registerRoutes({
  chat: { title: 'Чат', load: () => import('./ChatScreen.svelte') },
});
