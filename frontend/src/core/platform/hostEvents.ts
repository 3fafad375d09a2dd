// The host's own events and commands outside the api table (deep links, the back button), for the shell.
export { hasHostBridge, hostInvoke, hostListen } from '../transport/hostBridge';
