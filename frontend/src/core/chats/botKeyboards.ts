// Reply keyboards that bots offer per chat, and which of them the user collapsed.
import { writable, type Readable } from 'svelte/store';

export interface BotKeyboardButton {
  readonly text: string;
}

export type BotKeyboardRows = readonly (readonly BotKeyboardButton[])[];

const MAX_ROWS = 8;
const MAX_PER_ROW = 2;
const MAX_BUTTONS = 8;

const keyboards = writable<Readonly<Record<string, BotKeyboardRows>>>({});
const hidden = writable<Readonly<Record<string, true>>>({});
export const botKeyboards: Readable<Readonly<Record<string, BotKeyboardRows>>> = { subscribe: keyboards.subscribe };
export const botKeyboardHidden: Readable<Readonly<Record<string, true>>> = { subscribe: hidden.subscribe };

export function normalizeBotKeyboard(rows: unknown): BotKeyboardButton[][] {
  if (!Array.isArray(rows)) return [];
  const out: BotKeyboardButton[][] = [];
  let total = 0;
  for (const row of rows) {
    if (out.length >= MAX_ROWS || total >= MAX_BUTTONS) break;
    if (!Array.isArray(row)) continue;
    const kept: BotKeyboardButton[] = [];
    for (const button of row) {
      if (kept.length >= MAX_PER_ROW || total >= MAX_BUTTONS) break;
      const raw = typeof button === 'object' && button !== null ? (button as { text?: unknown }).text : undefined;
      const text = raw === undefined || raw === null ? '' : String(raw).trim();
      if (text === '') continue;
      kept.push({ text });
      total += 1;
    }
    if (kept.length > 0) out.push(kept);
  }
  return out;
}

const without = <T>(map: Readonly<Record<string, T>>, key: string) => {
  const { [key]: _gone, ...rest } = map;
  return rest;
};

export function setBotKeyboardRows(chatId: string, rows: BotKeyboardRows | null | undefined): void {
  keyboards.update((map) => (rows && rows.length > 0 ? { ...map, [chatId]: rows } : without(map, chatId)));
}

export function setBotKeyboardHidden(chatId: string, value: boolean): void {
  hidden.update((map) => (value ? { ...map, [chatId]: true } : without(map, chatId)));
}

export function setBotKeyboard(chatId: string, keyboard: unknown): void {
  const rows = keyboard === null || keyboard === undefined ? [] : normalizeBotKeyboard(keyboard);
  setBotKeyboardRows(chatId, rows);
  if (rows.length > 0) setBotKeyboardHidden(chatId, false);
}
