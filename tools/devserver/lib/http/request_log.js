// What clients sent, kept for tests to assert on. Credentials in headers
// and in the socket URL are redacted; bodies are kept as sent.
const MAX_ENTRIES = 5000;
const REDACTED = '[redacted]';

function redactHeaders(headers) {
  const out = { ...headers };
  if (typeof out.authorization === 'string') {
    const scheme = out.authorization.split(' ')[0];
    out.authorization = scheme && scheme !== out.authorization ? `${scheme} ${REDACTED}` : REDACTED;
  }
  if (out.cookie !== undefined) out.cookie = REDACTED;
  for (const key of ['x-api-key', 'tron-pro-api-key']) if (out[key] !== undefined) out[key] = REDACTED;
  return out;
}

function redactQuery(query) {
  return query.replace(/(^|&)(access_token=)[^&]*/g, `$1$2${REDACTED}`);
}

// connection: the id of the TCP connection, so tests can see reuse.
export function recordRequest(store, { connection, method, rawPath, rawQuery, headers, body }) {
  const log = store.requestLog;
  const query = redactQuery(rawQuery);
  log.push({
    id: (log.at(-1)?.id ?? 0) + 1,
    time: new Date().toISOString(),
    connection,
    method,
    path: rawPath,
    query,
    params: Object.fromEntries(new URLSearchParams(query)),
    headers: redactHeaders(headers),
    body,
  });
  if (log.length > MAX_ENTRIES) log.splice(0, log.length - MAX_ENTRIES);
}

export function listRequests(store, { path, since }) {
  return store.requestLog.filter(
    (entry) => (!path || entry.path === path || entry.path.startsWith(`${path}/`)) && (!since || entry.id > since),
  );
}
