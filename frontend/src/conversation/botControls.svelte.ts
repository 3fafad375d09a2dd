// A chat with a bot: its start command until the user sent one, the reply keyboard it set, and its inline
// buttons' callbacks, one at a time.
import { untrack } from 'svelte';
import { fromStore } from 'svelte/store';
import { api } from '../core/api';
import { botKeyboardHidden, botKeyboards, setBotKeyboard, setBotKeyboardHidden } from '../core/chats';
import { recordOrEmpty, type ChatMessage } from '../core/model';
import { showError } from '../core/platform';
import { isBotStartCommand } from './bots';

export interface BotHost {
  chatId(): string;
  peerIsBot(): boolean;
  /** The chat's record is known: the keyboard is asked for once it is. */
  chatKnown(): boolean;
  messages(): readonly ChatMessage[];
  currentUserId(): string | undefined;
  canSend(): boolean;
  /** Sends a text as the composer would. */
  sendText(text: string): Promise<void>;
}

async function refreshKeyboard(chatId: string, isBot: boolean): Promise<void> {
  if (!isBot) {
    setBotKeyboard(chatId, null);
    return;
  }
  try {
    setBotKeyboard(chatId, recordOrEmpty(await api.getBotKeyboard(chatId)).keyboard);
  } catch {
    setBotKeyboard(chatId, null);
  }
}

export class BotControls {
  #host: BotHost;
  #keyboards = fromStore(botKeyboards);
  #hidden = fromStore(botKeyboardHidden);
  startBusy = $state(false);
  /** The start command is offered until the user sent one. */
  readonly startApplies = $derived.by(() => {
    const host = this.#host;
    return host.peerIsBot() && !host.messages().some((m) => m.sender_id === host.currentUserId() && isBotStartCommand(m.text));
  });
  readonly rows = $derived.by(() => this.#keyboards.current[this.#host.chatId()] ?? []);
  readonly hasKeyboard = $derived.by(() => this.#host.peerIsBot() && !this.startApplies && this.rows.length > 0);
  readonly keyboardShown = $derived.by(() => this.hasKeyboard && !this.#hidden.current[this.#host.chatId()]);

  #callbackInFlight = false;

  constructor(host: BotHost) {
    this.#host = host;
    $effect(() => {
      const id = host.chatId();
      const isBot = host.peerIsBot();
      if (host.chatKnown()) untrack(() => void refreshKeyboard(id, isBot));
    });
  }

  async start(): Promise<void> {
    if (this.startBusy || !this.startApplies || !this.#host.canSend()) return;
    this.startBusy = true;
    try {
      await this.#host.sendText('start');
    } finally {
      this.startBusy = false;
    }
  }

  async callback(data: string): Promise<void> {
    if (data.trim() === '' || this.#callbackInFlight) return;
    this.#callbackInFlight = true;
    try {
      await api.sendBotCallback(this.#host.chatId(), data.trim(), null);
    } catch (error) {
      showError(error);
    } finally {
      this.#callbackInFlight = false;
    }
  }

  hideKeyboard(hide: boolean): void {
    setBotKeyboardHidden(this.#host.chatId(), hide);
  }
}
