// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../../testing/fakeBridge';
import { toasts } from '../platform/toasts';
import { resetRoute, route } from '../session/routes';
import { openChatFromLink } from './chatLink';
import { hydrateChats } from './chats';

let bridge: ReturnType<typeof installFakeBridge>;
let host: (cmd: string) => unknown;
beforeEach(() => {
  resetRoute({ name: 'chats' });
  hydrateChats([{ chat: { id: 'known', type: 'group' } }]);
  host = () => null;
  bridge = installFakeBridge((cmd) => host(cmd));
});
afterEach(() => bridge.uninstall());

describe('opening a chat from a link', () => {
  it.each([
    ['not found', { kind: 'api', status: 404, message: 'chat not found' }, 'Чат не найден'],
    ['not a member', { kind: 'api', status: 403, message: 'forbidden' }, 'Чат не найден'],
    ['a malformed answer', 'malformed', 'Чат не найден'],
    ['no network', { kind: 'network', message: "Couldn't connect to server" }, 'Нет соединения с сервером. Проверьте интернет и попробуйте снова.'],
  ])('%s: shows why and stays on the chat list', async (_n, failure, text) => {
    host = (cmd) => {
      if (cmd !== 'get_chat') return null;
      if (failure === 'malformed') return [{ chat: 'x' }];
      throw failure;
    };
    expect(await openChatFromLink('ghost')).toBe(false);
    expect(get(toasts).at(-1)).toMatchObject({ message: text, type: 'error' });
    expect(get(route).name).toBe('chats');
  });

  it('opens a chat the user has, and a message that cannot be found ends in a shown error, not a rejection', async () => {
    host = (cmd) => {
      if (cmd === 'list_messages') throw { kind: 'api', status: 500, message: 'internal server error' };
      return { messages: [] };
    };
    await expect(openChatFromLink('known', 'm404')).resolves.toBe(true);
    expect(get(route)).toMatchObject({ name: 'chat', chatId: 'known' });
    expect(get(toasts).at(-1)?.message).toBe('Ошибка сервера. Попробуйте позже.');
  });
});
