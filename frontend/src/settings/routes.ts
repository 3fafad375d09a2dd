// The settings and profile routes; the wallet opens over the current screen, so the frame draws nothing for it.
import { registerRoutes } from '../shell';

registerRoutes({
  wallet: { title: '', blank: true },
  settings: { title: 'Настройки' },
  'settings-interface': { title: 'Интерфейс' },
  'settings-chats': { title: 'Чаты' },
  'settings-calls': { title: 'Звонки' },
  'settings-storage': { title: 'Память' },
  'settings-vpn': { title: 'VPN' },
  'settings-wallet': { title: 'Кошелёк' },
  'settings-privacy': { title: 'Конфиденциальность' },
  'settings-privacy-profile': { title: 'Профиль' },
  'settings-privacy-security': { title: 'Безопасность' },
  'settings-devices': { title: 'Устройства' },
  'settings-blocked': { title: 'Заблокированные' },
  'settings-developers': { title: 'Разработчикам' },
  'settings-dev-log': { title: 'Журнал' },
  'settings-delete-account': { title: 'Удаление аккаунта' },
  'user-profile': { title: 'Профиль' },
  profile: { title: 'Профиль' },
  'profile-edit': { title: 'Редактирование профиля' },
});
