// The session domain's public face: screens and the shell import it from here.
import './realtimeHandlers';
export * from './resets';
export * from './routes';
export * from './routeRegistry';
export * from './session';
export { startLocalSnapshotRequest } from './earlySnapshot';
export * from './snapshot';
