// The host's own events and commands outside the api table (deep links, the back button), for the shell.
export { hostListen } from '../transport/hostBridge';
export type { HostCommandName } from '../transport/hostCommands';
export { hostCommand } from '../transport/transport';
