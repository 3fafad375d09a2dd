// The conversation's route: the chat itself (the screens that administer it live in chatadmin).
import { registerRoutes } from '../shell';

registerRoutes({
  chat: { title: 'Чат', load: () => import('./ChatScreen.svelte') },
});
