// The host's own events and commands outside the api table (deep links, the back button), for the shell.
export type { HostEventName } from '../transport/hostEventNames';
export type { HostCommandName } from '../transport/hostCommands';
export { hostCommand, listenHostEvent } from '../transport/transport';
