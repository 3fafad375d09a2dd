// Host commands that skip the command wrapper: no request and response log lines, no web fallback.
// Calling them without a host fails.
export { hostInvoke as invokeHostDirect } from '../transport/hostBridge';
