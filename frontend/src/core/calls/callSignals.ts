// Realtime rows of the calls domain: call signals, one call's strictly in arrival order, and call states.
import { nonEmptyText } from '../model/guards';
import { logCall, logCallEngine } from '../platform/devLog';
import { showToast } from '../platform/toasts';
import { registerRealtimeHandlers, type RealtimeRow } from '../realtime/registry';
import { calls } from './callFacade';

export const CALL_SIGNAL_TYPES: readonly string[] = [
  'call.offer', 'call.answer', 'call.ice', 'call.reject', 'call.end', 'call.accepted', 'call.local_end',
  'call.group_join', 'call.group_leave', 'call.group_presence',
];

const signalChains = new Map<string, Promise<void>>();

/** Signals of one call run strictly one after another; other calls run independently. */
export function serializeCallSignal(type: string, payload: unknown, callId: string | undefined): Promise<void> {
  const key = callId || 'unknown';
  const previous = signalChains.get(key) ?? Promise.resolve();
  const link = previous.catch(() => undefined).then(() => calls().handleCallSignal(type, payload));
  signalChains.set(key, link);
  link.then(
    () => undefined,
    (error: unknown) => {
      logCall(`handleCallSignal FAIL ${type}`, error);
      logCallEngine(`handleCallSignal FAIL ${type}`, error);
      if (type === 'call.offer') showToast('Не удалось обработать входящий звонок', 'error', 'call:signal-offer');
    },
  ).finally(() => {
    if (signalChains.get(key) === link) signalChains.delete(key);
  });
  return link.catch(() => undefined);
}

const signalRow: RealtimeRow = {
  anyPayload: true,
  handle: (p, raw, type) => {
    const callId = nonEmptyText(p.call_id);
    const from = nonEmptyText(p.from_user_id);
    logCall(`SIGNALING ${type} received`, `callId=${callId ?? 'missing'} from=${from ?? 'missing'}`);
    logCallEngine(`ws.signal ${type}`, { call_id: callId, from_user_id: from ?? null, payload_keys: Object.keys(p) });
    void serializeCallSignal(type, raw, callId);
  },
};

registerRealtimeHandlers({
  ...Object.fromEntries(CALL_SIGNAL_TYPES.map((type) => [type, signalRow])),
  'call.state': (p) => {
    logCall(`SIGNALING call.state received`, `callId=${nonEmptyText(p.call_id) ?? 'missing'}`);
    calls().applyCallStateEvent(p, 'ws');
  },
});
