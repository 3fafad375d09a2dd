// The application shell: the signed-in frame and its floating widgets.
export { default as AppShell } from './AppShell.svelte';
export { default as ToastHost } from './ToastHost.svelte';
export { default as LoginAlertBanner } from './LoginAlertBanner.svelte';
export { default as PermissionDialog } from './PermissionDialog.svelte';
export { default as PermissionPromptHost } from './PermissionPromptHost.svelte';
export { default as NavStack } from './NavStack.svelte';
export { default as RouteView } from './RouteView.svelte';
export { default as BottomTabs } from './BottomTabs.svelte';
export { default as DesktopRail } from './DesktopRail.svelte';
export { pendingInviteToken } from './layout';
export { swipeBack, swipeBackActive, swipeBackOffset, navLayerOffset } from './swipeBack';
