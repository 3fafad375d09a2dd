// Where "back" leads from a settings page: inside the desktop panel to a sibling page, else one step back.
import { goBack, navigate, openSettingsPage, type RouteName } from '../core/session';

export function backTo(desktop: boolean, panelPage: RouteName = 'settings-interface'): () => void {
  return () => (desktop ? openSettingsPage({ name: panelPage }) : goBack());
}

/** Opens a sibling page: in place inside the desktop panel, pushed on the stack elsewhere. */
export function openSibling(desktop: boolean, name: RouteName): void {
  if (desktop) openSettingsPage({ name });
  else navigate({ name });
}
