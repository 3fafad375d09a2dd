// The pages the desktop settings panel shows, and which navigation entry each one lights up.
import type { RouteName } from '../core/session';

export const PANEL_PAGES: ReadonlySet<RouteName> = new Set([
  'settings-interface', 'settings-chats', 'settings-chat-folders', 'settings-calls', 'settings-storage', 'settings-vpn',
  'settings-wallet', 'settings-privacy', 'settings-privacy-profile', 'settings-privacy-security', 'settings-devices',
  'settings-blocked', 'settings-developers', 'settings-dev-log',
]);

export const NAV_ENTRIES: ReadonlyArray<{ readonly id: RouteName; readonly label: string; readonly icon: string }> = [
  { id: 'settings-interface', label: 'Интерфейс', icon: 'brush' },
  { id: 'settings-privacy', label: 'Приватность', icon: 'lock' },
  { id: 'settings-devices', label: 'Устройства', icon: 'devices' },
  { id: 'settings-chats', label: 'Чаты', icon: 'chat-dots' },
  { id: 'settings-calls', label: 'Звонки', icon: 'phone' },
  { id: 'settings-storage', label: 'Хранилище', icon: 'archive' },
];

// Shown once developer mode is unlocked by the version taps; no other menu leads to these pages.
export const DEVELOPER_ENTRIES: ReadonlyArray<{ readonly id: RouteName; readonly label: string; readonly icon: string }> = [
  { id: 'settings-developers', label: 'Для разработчиков', icon: 'settings' },
  { id: 'settings-dev-log', label: 'Логи', icon: 'file' },
];

const PRIVACY_BRANCH: ReadonlySet<RouteName> = new Set([
  'settings-privacy', 'settings-privacy-profile', 'settings-privacy-security', 'settings-blocked',
]);

export function isNavEntryActive(entry: RouteName, activePage: RouteName): boolean {
  return entry === activePage || (entry === 'settings-privacy' && PRIVACY_BRANCH.has(activePage));
}

/** The page a route selects in the panel, or null when the route leaves the selection alone. */
export function panelPageOfRoute(name: RouteName): RouteName | null {
  if (name === 'settings' || name === 'settings-delete-account') return 'settings-interface';
  return PANEL_PAGES.has(name) ? name : null;
}
