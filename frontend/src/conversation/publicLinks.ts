// Public names and mentions in messages: a joinable chat opens its preview (joining is the user's choice),
// anything else opens only the user whose name is exactly the one written.
import type { ChatSummary, User } from '../core/model';
import { readChatSummary } from '../core/model';

export const cleanPublicName = (raw: string) => raw.trim().replace(/^@+/u, '');

export interface PublicLinkDeps {
  readonly getPublicChat: (name: string) => Promise<unknown>;
  readonly findChat: (id: string) => ChatSummary | undefined;
  readonly searchPeople: (name: string) => Promise<User[]>;
  readonly openDirectChatWith: (user: User) => Promise<string>;
  readonly openChat: (chatId: string) => Promise<void> | void;
  readonly showPreview: (summary: ChatSummary) => void;
  readonly openProfile: (userId: string) => void;
  readonly toast: (text: string) => void;
  readonly showError: (error: unknown) => void;
}

/** The user named exactly so, letter case aside; a partial match is somebody else. */
export function exactUser(users: readonly User[], name: string): User | null {
  const wanted = name.toLowerCase();
  return users.find((u) => typeof u.username === 'string' && u.username.toLowerCase() === wanted) ?? null;
}

export async function openPublicName(raw: string, deps: PublicLinkDeps): Promise<void> {
  const name = cleanPublicName(raw);
  if (!name) return;
  try {
    const chat = readChatSummary(await deps.getPublicChat(name));
    if (chat && (chat.chat.type === 'group' || chat.chat.type === 'channel')) {
      // A chat the user is already in opens; any other is previewed and joined only on the user's word.
      if (deps.findChat(chat.chat.id)) await deps.openChat(chat.chat.id);
      else deps.showPreview(chat);
      return;
    }
  } catch {
    // not a public chat: the name may still be a person's
  }
  try {
    const user = exactUser(await deps.searchPeople(name), name);
    if (!user) {
      deps.toast('Пользователь не найден');
      return;
    }
    await deps.openChat(await deps.openDirectChatWith(user));
  } catch (error) {
    deps.showError(error);
  }
}

export async function openMention(raw: string, deps: PublicLinkDeps): Promise<void> {
  const name = cleanPublicName(raw);
  if (!name) return;
  try {
    const user = exactUser(await deps.searchPeople(name), name);
    if (user) deps.openProfile(user.id);
    else deps.toast(`Пользователя @${name} не существует`);
  } catch (error) {
    deps.showError(error);
  }
}

/** The public name a link to the service's own site names ("https://host/@name"), or empty. */
export function publicNameOfLink(url: string, webHost: string): string {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return '';
  }
  if (parsed.hostname.toLowerCase() !== webHost.toLowerCase()) return '';
  const match = /^\/@([A-Za-z0-9_]{3,32})\/?$/u.exec(parsed.pathname);
  return match ? match[1] : '';
}
