// Demo media: small voice, music and circle files served under /uploads, a chat that carries them (a voice
// note, two music files, a circle and a sticker with its pack) and Alice's profile track.
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { addMessage, createChat } from './domain/chats.js';
import { findAccountByName } from './domain/users.js';
import { fail, ok } from './http/reply.js';

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'media');
export const MEDIA_CHAT_TITLE = 'Музыка и голосовые';

const FILES = {
  voice: { name: 'voice-demo.ogg', type: 'audio/ogg' },
  track: { name: 'demo-track.mp3', type: 'audio/mpeg' },
  theme: { name: 'evening-theme.m4a', type: 'audio/mp4' },
  circle: { name: 'circle-demo.webm', type: 'video/webm' },
  sticker1: { name: 'sticker-1.png', type: 'image/png' },
  sticker2: { name: 'sticker-2.png', type: 'image/png' },
  sticker3: { name: 'sticker-3.png', type: 'image/png' },
};

function addFile(store, { name, type }) {
  const data = readFileSync(path.join(FIXTURES, name));
  const id = randomBytes(12).toString('hex');
  store.uploads.set(id, { name, type, data });
  return { url: `/uploads/${id}/${encodeURIComponent(name)}`, size: data.length, name, type };
}

const attach = (file, extra = {}) =>
  `[[attach]]${JSON.stringify({ v: 1, items: [{ kind: 'audio', url: file.url, name: file.name, size: file.size, mime: file.type, ...extra }] })}`;

export function seedDemoMedia(store) {
  const demo = findAccountByName(store, 'demo');
  const alice = findAccountByName(store, 'alice');
  const bob = findAccountByName(store, 'bob');
  if (!demo || !alice || !bob) return fail(409, 'invalid_state', 'seed the demo accounts first');
  const files = Object.fromEntries(Object.entries(FILES).map(([key, spec]) => [key, addFile(store, spec)]));
  alice.user.profile_extra = {
    ...(alice.user.profile_extra ?? {}),
    profile_music: { title: 'Вечерняя тема', artist: 'Алиса', audio_url: files.theme.url },
  };
  const created = new Date(Date.now() - 30 * 60000).toISOString();
  const stickers = ['sticker1', 'sticker2', 'sticker3'].map((key, i) => ({
    id: `st_demo_${i + 1}`, url: files[key].url, name: files[key].name, mime: 'image/png', size: files[key].size, created_at: created,
  }));
  const pack = { id: 'pack_demo_shapes', title: 'Фигуры', stickers, created_at: created, updated_at: created };
  const room = createChat(store, {
    type: 'group', title: MEDIA_CHAT_TITLE, memberIds: [demo.user.id, alice.user.id, bob.user.id], createdAt: created,
  });
  const messages = [
    [alice, attach(files.voice, { voice: true })],
    [bob, attach(files.track)],
    [alice, `[[video_note]]${JSON.stringify({ type: 'video_note', url: files.circle.url, durationSec: 3, camera: 'front', mime: 'video/webm' })}`],
    [bob, `[[sticker]]${JSON.stringify({ v: 1, sticker: stickers[0], pack_id: pack.id, pack_title: pack.title, pack })}`],
    [alice, attach(files.theme)],
  ];
  messages.forEach(([who, text], i) =>
    addMessage(store, room, who.user.id, { text, created_at: new Date(Date.now() - (messages.length - i) * 60000).toISOString() }),
  );
  return ok({ preset: 'media', chat_id: room.chat.id, files });
}
