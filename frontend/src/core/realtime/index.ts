// The realtime domain's public face: screens and the shell import it from here.
import './realtimeHandlers';
export * from './connectivity';
export * from './connectivityMonitor';
export * from './presence';
export * from './realtimeDispatch';
export * from './realtimeLifecycle';
export * from './registry';
