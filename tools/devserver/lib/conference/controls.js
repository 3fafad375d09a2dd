// Test controls of the fake conference (under /__control/conference).
import { fail, ok } from '../http/reply.js';

const isStatus = (value) => Number.isInteger(value) && value >= 200 && value <= 599;

// cpu: the whole server process's, in microseconds, for benchmarks of the forwarding.
function state({ conference }) {
  return ok({ enabled: conference.enabled, ...conference.summary(), cpu: process.cpuUsage() });
}

// body: { enabled?: boolean, refuse?: joins to refuse, refuseIdentity?: only this user's joins
// (null: anyone's), validation?: { status, text } | null }
function change({ conference, body }) {
  const changes = {};
  if (body?.enabled !== undefined) {
    if (typeof body.enabled !== 'boolean') return fail(400, 'invalid_input', 'enabled must be a boolean');
    changes.enabled = body.enabled;
  }
  if (body?.refuse !== undefined) {
    if (!Number.isInteger(body.refuse) || body.refuse < 0) return fail(400, 'invalid_input', 'refuse must be a count');
    changes.refuse = body.refuse;
  }
  if (body?.refuseIdentity !== undefined) {
    if (body.refuseIdentity !== null && typeof body.refuseIdentity !== 'string') return fail(400, 'invalid_input', 'refuseIdentity must be a user id');
    changes.refuseIdentity = body.refuseIdentity;
  }
  if (body?.validation !== undefined) {
    const v = body.validation;
    if (v !== null && (!isStatus(v?.status) || typeof v?.text !== 'string')) return fail(400, 'invalid_input', 'validation needs a status and a text');
    changes.validation = v;
  }
  conference.setControls(changes);
  return state({ conference });
}

function clearSockets({ conference }) {
  conference.clearSockets();
  return state({ conference });
}

function cut({ conference, body }) {
  if (typeof body?.identity !== 'string' || !body.identity) return fail(400, 'invalid_input', 'identity is required');
  return ok({ cut: conference.cut(body.identity) });
}

export const conferenceControlRoutes = [
  { method: 'GET', path: '/conference', handle: state },
  { method: 'POST', path: '/conference', handle: change },
  { method: 'POST', path: '/conference/cut', handle: cut },
  { method: 'DELETE', path: '/conference/sockets', handle: clearSockets },
];
