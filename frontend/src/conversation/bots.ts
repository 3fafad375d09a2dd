// Bot rules of the chat screen and the layout of a bot's inline buttons.
import type { User } from '../core/model';
import { isRecord } from '../core/model';
import type { InlineKeyboardButton } from '../core/messages';

const START_COMMANDS = new Set(['start', '/start', 'старт', '/старт']);
export const isBotStartCommand = (text: string | null | undefined) => START_COMMANDS.has((text ?? '').trim().toLowerCase());

const extraOf = (user: User) => (isRecord(user.profile_extra) ? user.profile_extra : {});
const trimmed = (v: unknown) => (typeof v === 'string' ? v.trim() : '');

export function botDescription(user: User | null | undefined): string {
  if (!user) return '';
  const own = trimmed(user.description);
  if (own !== '') return own;
  const extra = extraOf(user);
  return trimmed(extra.description) || trimmed(extra.bio);
}

export const SUPPORT_BOT_USERNAME = 'support_bot';

const MAX_INLINE_PER_ROW = 3;

/** Rows as drawn: buttons with text only, at most three of a row, two to a line. */
export function inlineLines(rows: unknown): InlineKeyboardButton[][][] {
  if (!Array.isArray(rows)) return [];
  const out: InlineKeyboardButton[][][] = [];
  for (const row of rows) {
    if (!Array.isArray(row)) continue;
    const buttons = row
      .filter((b): b is InlineKeyboardButton => isRecord(b) && typeof b.text === 'string' && b.text.trim() !== '')
      .slice(0, MAX_INLINE_PER_ROW)
      .map((b) => ({
        text: b.text,
        ...(typeof b.callback_data === 'string' ? { callback_data: b.callback_data } : {}),
        ...(typeof b.url === 'string' ? { url: b.url } : {}),
        ...(typeof b.chat_username === 'string' ? { chat_username: b.chat_username } : {}),
      }));
    if (buttons.length === 0) continue;
    const lines: InlineKeyboardButton[][] = [];
    for (let i = 0; i < buttons.length; i += 2) lines.push(buttons.slice(i, i + 2));
    out.push(lines);
  }
  return out;
}
