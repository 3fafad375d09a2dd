// The one typing notice of the page: at most one (chat, kind) is announced at a time, whichever screen started it.
import { api } from '../core/api';
import type { TypingKind } from '../core/messages';

const START_DELAY_MS = 500;
const IDLE_MS = 3600;
const REPEAT_MS = 3000;

type Timer = ReturnType<typeof setTimeout>;

let activeChat: string | null = null;
let activeKind: TypingKind | null = null;
let startTimer: Timer | null = null;
let idleTimer: Timer | null = null;
let repeatTimer: Timer | null = null;

// Frames are fire-and-forget: a lost notice only shortens what the peer sees.
const send = (eventType: 'typing.start' | 'typing.stop', chatId: string, kind: TypingKind) =>
  void api.wsSend(eventType, { chat_id: chatId, kind }).catch(() => undefined);

function clear(timer: Timer | null): null {
  if (timer !== null) clearTimeout(timer);
  return null;
}

export function sendTypingStart(chatId: string, kind: TypingKind): void {
  send('typing.start', chatId, kind);
  activeChat = chatId;
  activeKind = kind;
  repeatTimer = clear(repeatTimer);
  repeatTimer = setInterval(() => {
    if (activeChat === chatId && activeKind === kind) send('typing.start', chatId, kind);
  }, REPEAT_MS);
}

export function sendTypingStop(chatId: string | null = activeChat, kind: TypingKind | null = activeKind): void {
  if (chatId === null || kind === null) return;
  send('typing.stop', chatId, kind);
  if (activeChat === chatId && activeKind === kind) {
    activeChat = null;
    activeKind = null;
  }
  repeatTimer = clear(repeatTimer);
}

export function stopTypingNotice(chatId?: string, kind?: TypingKind): void {
  startTimer = clear(startTimer);
  idleTimer = clear(idleTimer);
  repeatTimer = clear(repeatTimer);
  if (activeChat === null || activeKind === null) return;
  if (chatId !== undefined && chatId !== activeChat) return;
  if (kind !== undefined && kind !== activeKind) return;
  sendTypingStop(activeChat, activeKind);
}

/** Called on every input of the text field. */
export function noteTextTyping(chatId: string, hasText: boolean): void {
  if (activeChat !== null && activeChat !== chatId) stopTypingNotice();
  // Recording and sticker notices win over text.
  if (activeKind !== null && activeKind !== 'typing') return;
  if (!hasText) {
    stopTypingNotice(chatId, 'typing');
    return;
  }
  if (startTimer === null && activeKind !== 'typing') {
    startTimer = setTimeout(() => {
      startTimer = null;
      if (activeKind !== 'typing') sendTypingStart(chatId, 'typing');
    }, START_DELAY_MS);
  }
  idleTimer = clear(idleTimer);
  idleTimer = setTimeout(() => {
    idleTimer = null;
    stopTypingNotice(chatId, 'typing');
  }, IDLE_MS);
}

export function setTypingActivity(chatId: string, kind: TypingKind, active: boolean): void {
  if (!active) {
    stopTypingNotice(chatId, kind);
    return;
  }
  stopTypingNotice();
  sendTypingStart(chatId, kind);
}

export const setStickerTyping = (chatId: string, open: boolean) => setTypingActivity(chatId, 'sticker', open);

export const stopChatTyping = (chatId: string) => stopTypingNotice(chatId);
