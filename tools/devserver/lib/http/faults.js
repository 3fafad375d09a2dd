// Injected failures and delays for the next matching API requests.
import { fail } from './reply.js';

function pathMatches(pattern, path) {
  if (!pattern) return true;
  const candidates = [pattern, `/api/v1${pattern}`];
  return candidates.some((p) => (p.endsWith('*') ? path.startsWith(p.slice(0, -1)) : path === p));
}

// count: how many requests (default 1); persist: every request until cleared; skip: how many matching requests pass first;
// match: members the request's JSON body must have, so a rule waits for its request among others to the same path.
export function addRule(store, kind, spec) {
  const count = spec.persist === true ? Infinity : Number(spec.count ?? 1);
  if (!(count > 0)) return fail(400, 'invalid_input', 'count must be positive');
  const skip = Number(spec.skip ?? 0);
  if (!Number.isInteger(skip) || skip < 0) return fail(400, 'invalid_input', 'skip must be a whole number >= 0');
  if (spec.match !== undefined && (typeof spec.match !== 'object' || spec.match === null || Array.isArray(spec.match))) {
    return fail(400, 'invalid_input', 'match must be an object');
  }
  store.faults.push({ kind, count, skip, path: spec.path, method: spec.method?.toUpperCase(), spec });
  return null;
}

function bodyMatches(match, body) {
  if (!match) return true;
  if (typeof body !== 'object' || body === null) return false;
  return Object.entries(match).every(([key, value]) => body[key] === value);
}

export function takeRule(store, kind, method, path, body = undefined) {
  const rule = store.faults.find(
    (r) =>
      r.kind === kind && r.count > 0 && (!r.method || r.method === method) && pathMatches(r.path, path) &&
      bodyMatches(r.spec.match, body),
  );
  if (!rule) return null;
  if (rule.skip > 0) {
    rule.skip -= 1;
    return null;
  }
  rule.count -= 1;
  store.faults = store.faults.filter((r) => r.count > 0);
  return rule.spec;
}

function injectedBody(spec) {
  if (typeof spec.body === 'string') {
    const type = spec.content_type ?? (spec.body.trimStart().startsWith('<') ? 'text/html' : 'text/plain');
    return { text: spec.body, type };
  }
  const status = Number(spec.status ?? 500);
  const body = spec.body ?? fail(status, status === 401 ? 'unauthorized' : 'injected', 'injected failure').body;
  return { text: JSON.stringify(body), type: 'application/json' };
}

// Applies a "fail" rule: an error status, a dropped connection, or a reply
// whose body stops half-way.
export function applyFailure(spec, res) {
  if (spec.mode === 'drop') {
    res.socket?.destroy();
    return;
  }
  const status = Number(spec.status ?? (spec.mode === 'truncate' ? 200 : 500));
  const { text, type } = injectedBody(spec);
  const bytes = Buffer.from(text);
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': bytes.length });
  if (spec.mode === 'truncate') {
    res.write(bytes.subarray(0, Math.floor(bytes.length / 2)), () => res.socket?.destroy());
    return;
  }
  res.end(bytes);
}
