// Seed data: the demo accounts, a custom set from a test, and the large
// account used by benchmarks.
import { addMessage, createChat, markChatRead, setDraft } from './domain/chats.js';
import { upsertDevice } from './domain/devices.js';
import { createAccount, ensureContact, findAccountByName, passwordProblem, usernameProblem } from './domain/users.js';
import { fail, ok } from './http/reply.js';
import { nowIso } from './store.js';

export const DEMO_USERNAME = 'demo';

export const DEMO_ACCOUNTS = [
  { username: 'demo', password: 'demo12345', first_name: 'Демо', last_name: 'Пользователь' },
  { username: 'alice', password: 'alice12345', first_name: 'Алиса', last_name: 'Смирнова' },
  { username: 'bob', password: 'bob12345', first_name: 'Борис', last_name: 'Иванов' },
  { username: 'secure', password: 'secure12345', first_name: 'Защищённый', last_name: 'Аккаунт', totp_secret: 'JBSWY3DPEHPK3PXP' },
  {
    username: 'demo_bot',
    first_name: 'Демо-бот',
    profile_extra: { is_bot: true, description: 'Показывает кнопки и отвечает на нажатия.', calls_disabled: true },
  },
  {
    username: 'support_bot',
    first_name: 'Support bot',
    profile_extra: { is_bot: true, description: 'Поддержка: сообщения об ошибках и жалобы.', calls_disabled: true },
  },
];

// A bot's inline keyboard travels at the end of its message text.
export function withInlineKeyboard(text, rows) {
  return `${text}\u200b[[fm:${JSON.stringify({ inline_keyboard: rows })}]]`;
}

const DEMO_BOT_BUTTONS = [
  [{ text: 'Привет', callback_data: 'hello' }, { text: 'Помощь', callback_data: 'help' }, { text: 'Ещё', callback_data: 'more' }],
  [{ text: 'Сайт', url: 'https://example.org/' }, { text: 'Канал', chat_username: 'tarnivelkos_news' }, { text: 'Скрипт', url: 'javascript:alert(1)' }],
];

// Service records in message texts: a client believes a call record only from one of its parties and a
// receipt only from its payer, so the untrusted ones below show as plain text.
const callRecord = (id, caller, callee, kind, status, durationMs) => (ids) =>
  `[[call]]${JSON.stringify({ v: 1, call_id: id, caller_id: ids(caller), callee_id: ids(callee), kind, status, duration_ms: durationMs })}`;
const payment = (hash, coin, network, amount, from, to, status) => () =>
  `[[crypto_payment]]${JSON.stringify({ v: 1, coin, network, tx_hash: hash, amount, from_username: from, to_username: to, status })}`;

const DEMO_CHATS = [
  { type: 'saved', title: 'Избранное', members: ['demo'], messages: [['demo', 'Заметки для себя']] },
  {
    type: 'direct',
    members: ['demo', 'alice'],
    messages: [
      ['alice', payment('demo-tx-1', 'ton', 'ton', '2.5', 'alice', 'demo', 'completed')],
      ['demo', payment('demo-tx-2', 'usdt', 'trc', '10', 'demo', 'alice', 'pending')],
      ['alice', payment('demo-tx-3', 'ton', 'ton', '1000', 'bob', 'demo', 'completed')],
      ['alice', 'Привет! Как дела?'],
      ['demo', 'Привет, Алиса! Всё отлично, тестирую новый клиент.'],
      ['alice', 'Здорово. Пришли потом скриншоты 🙂'],
      ['demo', 'Обязательно'],
      ['alice', 'Жду!'],
    ],
  },
  {
    type: 'direct',
    members: ['demo', 'bob'],
    messages: [
      ['bob', callRecord('demo-call-1', 'bob', 'demo', 'voice', 'ended', 754000)],
      ['demo', callRecord('demo-call-2', 'demo', 'bob', 'video', 'missed', 0)],
      ['bob', callRecord('demo-call-3', 'alice', 'demo', 'voice', 'ended', 60000)],
      ['bob', 'Созвонимся завтра?'],
      ['demo', 'Давай в 11:00'],
    ],
  },
  {
    type: 'group',
    title: 'Команда проекта',
    members: ['demo', 'alice', 'bob'],
    messages: [
      ['alice', 'Всем привет, сегодня релиз'],
      ['bob', 'Сборка зелёная'],
      ['demo', 'Отлично, выкатываем'],
      ['bob', 'Готово ✅'],
    ],
  },
  {
    type: 'channel',
    title: 'Новости TARNIVElkos',
    username: 'tarnivelkos_news',
    description: 'Обновления приложения и новости сервиса',
    members: ['alice', 'bob'],
    messages: [['alice', 'Добро пожаловать в канал новостей!']],
  },
  {
    type: 'direct',
    members: ['demo', 'demo_bot'],
    messages: [['demo_bot', withInlineKeyboard('Я демо-бот. Нажмите кнопку:', DEMO_BOT_BUTTONS)]],
  },
  { type: 'direct', members: ['demo', 'support_bot'], messages: [['support_bot', 'Здравствуйте! Напишите нам, если что-то не работает.']] },
];

// A group with a long history, a message every 5 minutes for a week up to a day ago: scrolling it to its top
// shows how the client keeps up with long chats.
const LONG_CHAT = { title: 'История проекта', members: ['demo', 'alice', 'bob'], messages: 2000 };
const LONG_LINES = [
  (i) => `Заметка ${i}: проверили сборку, всё зелёное`,
  (i) => `Обсуждение ${i}. ${'Нужно ещё раз пройтись по списку задач и убедиться, что ничего не потерялось. '.repeat(1 + (i % 4))}`,
  (i) => `Ок 👍 (${i})`,
  (i) => `Вопрос ${i}: кто берёт следующий пункт?`,
];

function addLongChat(store) {
  const memberIds = LONG_CHAT.members.map((name) => idOf(store, name));
  const room = createChat(store, { type: 'group', title: LONG_CHAT.title, memberIds, createdAt: minutesAgo(24 * 60 + LONG_CHAT.messages * 5 + 60) });
  for (let i = 0; i < LONG_CHAT.messages; i += 1) {
    const text = LONG_LINES[i % LONG_LINES.length](i + 1);
    addMessage(store, room, memberIds[(i * 7) % memberIds.length], { text, created_at: minutesAgo(24 * 60 + (LONG_CHAT.messages - i) * 5) });
  }
  return room;
}

function minutesAgo(minutes) {
  return new Date(Date.now() - minutes * 60000).toISOString();
}

function addAccount(store, spec) {
  const account = createAccount(store, spec);
  if (spec.totp_secret) account.totp = { secret: spec.totp_secret, enabled: true, pending: null };
  if (spec.guest) account.user.profile_extra = { temporary_account: true, account_origin: 'friend_invite' };
  if (spec.restricted) account.restricted = true;
  if (spec.is_bot) account.user.is_bot = true;
  if (spec.last_seen_hidden) account.user.last_seen_hidden = true;
  for (const d of spec.devices ?? []) {
    const { device } = upsertDevice(store, account.user.id, { device_name: d.device_name, platform: d.platform, device_type: d.device_type });
    if (d.locked) device.locked = true;
  }
  return account;
}

function idOf(store, username) {
  return findAccountByName(store, String(username))?.user.id;
}

// spec: {type, title?, members: [username], messages?: [{from, text}]}
function addChat(store, spec) {
  const messages = spec.messages ?? [];
  const room = createChat(store, {
    type: spec.type ?? 'group',
    title: spec.title ?? '',
    username: spec.username ?? '',
    description: spec.description ?? '',
    memberIds: spec.members.map((name) => idOf(store, name)),
    createdAt: minutesAgo(messages.length + 60),
  });
  messages.forEach((m, i) => addMessage(store, room, idOf(store, m.from), { text: String(m.text ?? ''), created_at: minutesAgo(messages.length - i) }));
  for (const name of spec.archived_by ?? []) {
    const member = room.members.get(idOf(store, name));
    if (member) member.prefs.archived_at = nowIso();
  }
  return room;
}

export function seedDemo(store) {
  if (findAccountByName(store, DEMO_USERNAME)) return fail(409, 'username_taken', 'demo data is already seeded');
  for (const spec of DEMO_ACCOUNTS) addAccount(store, spec);
  const ids = (name) => idOf(store, name);
  const rooms = DEMO_CHATS.map((spec) =>
    addChat(store, { ...spec, messages: spec.messages.map(([from, text]) => ({ from, text: typeof text === 'function' ? text(ids) : text })) }),
  );
  addLongChat(store);
  markChatRead(store, rooms[1], idOf(store, 'alice'));
  setDraft(store, idOf(store, DEMO_USERNAME), rooms[2].chat.id, 'Не забыть про отчёт');
  // Contacts, so that a new group can be made with people in it.
  const demo = findAccountByName(store, DEMO_USERNAME);
  for (const name of ['alice', 'bob']) ensureContact(demo, ids(name));
  return ok({ preset: 'demo', accounts: DEMO_ACCOUNTS.map(({ username }) => username) });
}

function userSpecProblem(store, spec) {
  if (!spec || typeof spec !== 'object') return fail(400, 'invalid_input', 'each user needs a username');
  const problem = usernameProblem(spec.username) ?? (spec.password === undefined ? null : passwordProblem(spec.password));
  if (problem) return problem;
  return findAccountByName(store, spec.username) ? fail(409, 'username_taken', `${spec.username} exists`) : null;
}

function chatSpecProblem(store, spec) {
  if (!Array.isArray(spec?.members) || spec.members.length === 0) return fail(400, 'invalid_input', 'each chat needs members');
  const names = [...spec.members, ...(spec.messages ?? []).map((m) => m?.from)];
  const unknown = names.find((name) => !idOf(store, name));
  return unknown === undefined ? null : fail(400, 'invalid_input', `unknown user ${unknown}`);
}

// { users: [{username, password?, first_name?, last_name?, profile_extra?, totp_secret?, guest?, restricted?, is_bot?,
//            last_seen_hidden?, devices?: [{device_name?, platform?, device_type?, locked?}]}],
//   chats: [{type, title?, members: [username], messages?: [{from, text}], archived_by?: [username]}] }
export function seedCustom(store, spec) {
  const users = {};
  for (const user of spec.users ?? []) {
    const problem = userSpecProblem(store, user);
    if (problem) return problem;
    users[user.username] = addAccount(store, user).user.id;
  }
  const chats = [];
  for (const chat of spec.chats ?? []) {
    const problem = chatSpecProblem(store, chat);
    if (problem) return problem;
    chats.push({ ...addChat(store, chat).chat });
  }
  return ok({ users, chats });
}

// One account with many chats: 70 % direct chats, the rest small groups.
export function seedLarge(store, { username = 'bench', password = 'bench12345', chats = 1000, messages = 20000 } = {}) {
  if (!Number.isInteger(chats) || chats < 1 || !Number.isInteger(messages) || messages < 0) {
    return fail(400, 'invalid_input', 'chats >= 1 and messages >= 0 are whole numbers');
  }
  const problem = usernameProblem(username) ?? passwordProblem(password);
  if (problem) return problem;
  if (findAccountByName(store, username)) return fail(409, 'username_taken', `${username} is already seeded`);
  const ownerId = createAccount(store, { username, password, first_name: 'Bench' }).user.id;
  const directCount = Math.round(chats * 0.7);
  const peers = Array.from({ length: directCount }, (_, i) => (
    createAccount(store, { username: `${username}_peer${i}`, first_name: `Peer ${i}` }).user.id
  ));
  const start = Date.now() - messages * 60000;
  let written = 0;
  for (let c = 0; c < chats; c += 1) {
    const direct = c < directCount;
    const memberIds = direct ? [ownerId, peers[c]] : [ownerId, ...[0, 1, 2].map((k) => peers[(c * 3 + k) % peers.length])];
    const room = createChat(store, {
      type: direct ? 'direct' : 'group',
      title: direct ? '' : `Group ${c}`,
      memberIds,
      createdAt: new Date(start).toISOString(),
    });
    const share = Math.floor(messages / chats) + (c < messages % chats ? 1 : 0);
    for (let m = 0; m < share; m += 1) {
      written += 1;
      const createdAt = new Date(start + written * 60000).toISOString();
      addMessage(store, room, memberIds[m % memberIds.length], { text: `Message ${m} in chat ${c}`, created_at: createdAt });
    }
  }
  return ok({ username, user_id: ownerId, chats, messages: written });
}
