// Creating a group or channel: the checks in order, the name's availability just before, then the new chat opened.
import { api } from '../core/api';
import { loadChats } from '../core/chats';
import { readChatSummary } from '../core/model';
import { navigate } from '../core/session';
import { checkNewChatUsername, usernameFree } from './usernameRules';

export interface NewChatForm {
  readonly title: string;
  readonly username: string;
  readonly description: string;
  readonly avatarUrl: string;
}

export class FormProblem extends Error {}

/** Checks and creates; answers the new chat's id. A failed check throws a FormProblem with the text to show. */
export async function createChatFrom(
  form: NewChatForm,
  emptyTitleText: string,
  create: (f: NewChatForm) => Promise<unknown>,
): Promise<string> {
  const title = form.title.trim();
  if (title === '') throw new FormProblem(emptyTitleText);
  const checked = checkNewChatUsername(form.username);
  if ('problem' in checked) throw new FormProblem(checked.problem);
  if (!usernameFree(await api.checkChatUsername(checked.name))) throw new FormProblem('Этот username уже занят');
  const created = readChatSummary(await create({ title, username: checked.name, description: form.description.trim(), avatarUrl: form.avatarUrl }));
  if (!created) throw new Error('Сервер не вернул новый чат');
  await loadChats();
  navigate({ name: 'chat', chatId: created.chat.id });
  return created.chat.id;
}
