// Signing a browser page in as a demo user and opening a chat by the web start address.
import { api, login } from '../../tools/devserver/testing/client.js';
import { answerAlerts, approveQrSignIn, keepAnsweringLoginAlerts, openPage, settledShot } from './harness.js';

/** A page signed in as username (QR on the desktop layout, the password on a phone), its alerts answered;
 * `beforeSignIn(page)` runs once the page is open and signed out. */
export async function signedInPage(stack, username, password, options = {}) {
  const opened = await openPage(stack, options);
  const { page } = opened;
  await options.beforeSignIn?.(page);
  // The invite card would sit over the chat list for the whole test.
  if (!options.keepInviteBanner) await page.evaluate(() => localStorage.setItem('tarnivelkos.invite-friend-banner.dismissed.v1', '1'));
  if (options.device?.hasTouch) {
    await page.getByRole('button', { name: 'Уже есть аккаунт? Войти' }).click();
    await page.getByRole('textbox', { name: 'username' }).fill(username);
    await page.getByRole('textbox', { name: 'Пароль' }).fill(password);
    await page.getByRole('button', { name: 'Войти', exact: true }).click();
    await page.locator('.route-view').first().waitFor();
  } else {
    await approveQrSignIn(stack.server, page, username);
  }
  await answerLoginAlerts(page);
  return opened;
}

/** The chat list's row whose text has `text`. */
export const chatRow = (page, text) => page.getByRole('list', { name: 'Чаты' }).getByRole('listitem').filter({ hasText: text });

/** Confirms every "new sign-in" alert the fresh session raises. */
export async function answerLoginAlerts(page) {
  await answerAlerts(page, 'Это я');
  await keepAnsweringLoginAlerts(page);
}

/** Paints the page in a theme for a screenshot, whatever the synced settings say. */
export const paintTheme = (page, theme) =>
  page.evaluate((t) => {
    document.documentElement.dataset.theme = t;
  }, theme);

/** Screenshots of the page in the light and then the dark theme, named name-light and name-dark. */
export async function shotBothThemes(page, name) {
  for (const theme of ['light', 'dark']) {
    await paintTheme(page, theme);
    await settledShot(page, `${name}-${theme}`);
  }
  await paintTheme(page, 'light');
}

/** Opens a chat the way a shared link does: the start address names it. */
export async function openChatByAddress(stack, page, chatId) {
  await page.goto(`${stack.server.url}/app/?chat_id=${encodeURIComponent(chatId)}`);
  await page.locator(`.screen[data-chat-id="${chatId}"]`).waitFor();
  await answerLoginAlerts(page);
}

/** A REST client signed in as username, for setting up and checking from the side. */
export async function restAs(stack, username, password) {
  const { tokens, user } = await login(stack.server.url, username, password);
  const call = async (method, path, body) => {
    const reply = await api(stack.server.url, method, path, { token: tokens.access_token, body });
    if (reply.status >= 400) throw new Error(`${method} ${path}: ${reply.status} ${JSON.stringify(reply.body)}`);
    return reply.body;
  };
  return { user, call, token: tokens.access_token };
}

/** The id of the chat of the given type whose members include every named user. */
export async function findChatId(rest, predicate) {
  const list = await rest.call('GET', '/chats');
  const chats = Array.isArray(list) ? list : (list.chats ?? list.items ?? []);
  const found = chats.find(predicate);
  if (!found) throw new Error('chat not found');
  return found.chat?.id ?? found.id;
}

/** A secret-chat key pair stored on the page's device under `id`, as a profile's secret-chat action does; answers
 * its public key. */
export function storeSecretKey(page, id) {
  return page.evaluate(async (keyId) => {
    const pair = await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, false, ['deriveKey']);
    const db = await new Promise((resolve, reject) => {
      const open = indexedDB.open('tarnivelkos-e2ee', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('device-keys', { keyPath: 'id' });
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error);
    });
    await new Promise((resolve, reject) => {
      const tx = db.transaction('device-keys', 'readwrite');
      tx.objectStore('device-keys').put({ id: keyId, privateKey: pair.privateKey, publicKey: pair.publicKey });
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    });
    const raw = new Uint8Array(await crypto.subtle.exportKey('raw', pair.publicKey));
    return btoa(String.fromCharCode(...raw));
  }, id);
}

/** A fresh account with peers and chats seeded for it, and a REST caller signed in as it. `chats(name)` lists the
 * chats to seed; the answer finds a seeded chat's id by its title. */
export async function seedAccount(stack, name, peers, chats) {
  const users = [{ username: name, password: `${name}12345`, first_name: name[0].toUpperCase() + name.slice(1) }];
  for (const [username, first_name] of peers) users.push({ username, password: `${username}12345`, first_name });
  const seeded = await stack.server.control('seed', { users, chats: chats(name) });
  const token = (await login(stack.server.url, name, `${name}12345`)).tokens.access_token;
  const as = (method, path, body) => api(stack.server.url, method, path, { token, body });
  const chatId = (title) => seeded.chats.find((c) => c.title === title)?.id;
  return { as, chatId, chats: seeded.chats, ids: seeded.users };
}
