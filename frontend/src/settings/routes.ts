// The settings and profile routes; the wallet opens over the current screen, so the frame draws nothing for it.
import { registerRoutes } from '../core/session';

registerRoutes({
  wallet: { title: '', blank: true },
  settings: { title: 'Настройки', load: () => import('./SettingsHome.svelte') },
  'settings-interface': { title: 'Интерфейс', load: () => import('./InterfaceSettings.svelte') },
  'settings-chats': { title: 'Чаты', load: () => import('./ChatsSettings.svelte') },
  'settings-calls': { title: 'Звонки', load: () => import('./CallSettings.svelte') },
  'settings-storage': { title: 'Хранилище', load: () => import('./StorageSettings.svelte') },
  'settings-vpn': { title: 'VPN', load: () => import('./VpnSettings.svelte') },
  'settings-wallet': { title: 'Кошелек', load: () => import('./WalletBackupSettings.svelte') },
  'settings-privacy': { title: 'Приватность', load: () => import('./PrivacySettings.svelte') },
  'settings-privacy-profile': { title: 'Профиль', load: () => import('./PrivacyProfileSettings.svelte') },
  'settings-privacy-security': { title: 'Безопасность', load: () => import('./SecuritySettings.svelte') },
  'settings-devices': { title: 'Устройства', load: () => import('./DevicesSettings.svelte') },
  'settings-blocked': { title: 'Заблокированные', load: () => import('./BlockedUsers.svelte') },
  'settings-developers': { title: 'Разработчикам', load: () => import('./DeveloperSettings.svelte') },
  'settings-dev-log': { title: 'Журнал', load: () => import('./DevLogScreen.svelte') },
  'settings-delete-account': { title: 'Удалить аккаунт', load: () => import('./DeleteAccountScreen.svelte') },
  'user-profile': { title: 'Профиль', load: () => import('./UserProfileScreen.svelte') },
  profile: { title: 'Профиль', load: () => import('./OwnProfile.svelte') },
  'profile-edit': { title: 'Редактирование профиля', load: () => import('./ProfileEditor.svelte') },
});
