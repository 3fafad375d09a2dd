// Who is online as the server sees it, and when each user was last seen; chat peers carry it.
export function presenceOf(store, userId) {
  const entry = store.presence.get(userId);
  return { is_online: entry?.online ?? false, last_seen_at: entry?.last_seen_at ?? null };
}

/** The user's new state; answers what the others are told, or null when nothing changed. */
export function setPresence(store, userId, online) {
  const entry = store.presence.get(userId) ?? { online: false, last_seen_at: null };
  if (entry.online === online) return null;
  const next = { online, last_seen_at: online ? entry.last_seen_at : new Date().toISOString() };
  store.presence.set(userId, next);
  return { is_online: next.online, last_seen_at: next.last_seen_at };
}
