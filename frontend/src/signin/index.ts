// Signing in: the desktop QR screen and the phone's sign-in wizard.
export { default as DesktopQrLogin } from './DesktopQrLogin.svelte';
