// A call record for the call widgets' tests: a voice call this user started, active, with one other person.
import type { ActiveCall } from '../src/calls/session';

export const activeCall = (extra: Partial<ActiveCall> = {}): ActiveCall => ({
  id: 'c1',
  peer: { id: 'u1', first_name: 'Участник1', last_name: '' },
  kind: 'voice',
  state: 'active',
  muted: false,
  speaker: false,
  localInitiated: true,
  ...extra,
});
