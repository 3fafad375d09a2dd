// What the chat's composer sends: its text (plain, in a thread, an edit, or encrypted in a secret chat), ready-made
// texts and attachments, with the reply and edit it holds.
import { api, sentMessageOf } from '../core/api';
import { applyIncomingMessage, findChat, upsertChat } from '../core/chats';
import { applySentMessage, clearDraft, draftOf, sendMessageWithOutbox, setDraftDebounced, updateMessage } from '../core/messages';
import { readChatMessage, type ChatMessage, type ChatSummary, type User } from '../core/model';
import { isNetworkError, logChat, showError, showToast } from '../core/platform';
import { encryptSecretText } from '../core/secret';
import { queueAttachmentMessage, stopChatTyping, type QueuedItem } from '../composer';
import { isSecretActive, NOT_CONFIRMED_TEXT, peerPublicKey, secretRecord } from './secretChat';
import type { SendRules } from './sendRules';
import { sendText, type ComposerSnapshot } from './textSend';

/** The composer's field, as the send drives it. */
export interface ComposerField {
  fill(value: string): Promise<void>;
  focusField(caretToEnd?: boolean): Promise<void>;
}

export interface ChatSendHost {
  chatId(): string;
  userId(): string;
  threadRootId(): string;
  rules(): SendRules;
  summary(): ChatSummary | null;
  peer(): User | undefined;
  supportChat(): boolean;
  composer(): ComposerField | undefined;
  /** The list: what is sent shows at its end. */
  scroll: { stickToBottom: boolean; toBottom(forced?: boolean): Promise<void> };
  /** A message sent before the first page came in ends the waiting for it. */
  firstPageDone(): void;
  /** The plain text of a secret message this device wrote. */
  rememberPlain(messageId: string, text: string): void;
  reopenSupportForm(): Promise<void>;
}

export class ChatSend {
  draft = $state('');
  replyTo = $state<ChatMessage | null>(null);
  editing = $state<ChatMessage | null>(null);
  draftHold = $state(false);

  #host: ChatSendHost;

  constructor(host: ChatSendHost) {
    this.#host = host;
  }

  #focus(caretToEnd = false): void {
    void this.#host.composer()?.focusField(caretToEnd);
  }

  #fill(text: string): Promise<void> | undefined {
    return this.#host.composer()?.fill(text);
  }

  /** A chat the list does not hold yet gets its row with the message sent. */
  #settle(chatId: string, message: ChatMessage): void {
    const summary = this.#host.summary();
    if (!findChat(chatId) && summary) upsertChat({ ...summary, last_message: message, unread_count: 0 });
    applyIncomingMessage(message, this.#host.userId(), true);
  }

  #takeComposer(): ComposerSnapshot {
    const chatId = this.#host.chatId();
    const snapshot = { draft: this.draft, replyTo: this.replyTo, editing: this.editing };
    this.draftHold = true;
    // Saving an edit leaves the chat's draft as it was, and the field goes back to it.
    void this.#fill(this.editing ? draftOf(chatId) : '');
    this.replyTo = null;
    this.editing = null;
    if (!snapshot.editing) clearDraft(chatId);
    stopChatTyping(chatId);
    this.#host.scroll.stickToBottom = true;
    return snapshot;
  }

  #restoreComposer(snapshot: ComposerSnapshot): void {
    void this.#fill(snapshot.draft);
    this.replyTo = snapshot.replyTo;
    this.editing = snapshot.editing;
    this.draftHold = false;
    if (!snapshot.editing) setDraftDebounced(this.#host.chatId(), snapshot.draft);
  }

  /** The peer's key, or the refusal when the secret chat is not confirmed yet. */
  #secretKey(): { own: string; peer: User; key: string } {
    const host = this.#host;
    const own = host.userId();
    const summary = host.summary();
    const peer = host.peer();
    const key = peerPublicKey(secretRecord(summary), own);
    if (!isSecretActive(summary) || !peer || !key) throw new Error(NOT_CONFIRMED_TEXT);
    return { own, peer, key };
  }

  /** A secret chat sends only the ciphertext; the list shows the plain text this device wrote. */
  async #sendSecret(text: string, replyToId: string | null): Promise<ChatMessage | null> {
    // The chat it was written in: another may be open by the time the text is encrypted.
    const chatId = this.#host.chatId();
    const { own, peer, key } = this.#secretKey();
    const cipher = await encryptSecretText(own, peer.id, key, text);
    const answer = sentMessageOf(await api.sendMessage(chatId, cipher, replyToId));
    if (!answer) return null;
    this.#host.rememberPlain(answer.id, text);
    return { ...answer, text };
  }

  async #editSecret(message: ChatMessage, text: string): Promise<void> {
    const { own, peer, key } = this.#secretKey();
    const answer = readChatMessage(await api.editMessage(message.id, await encryptSecretText(own, peer.id, key, text)));
    if (answer) {
      this.#host.rememberPlain(answer.id, text);
      updateMessage({ ...answer, text });
    }
  }

  async #editPlain(message: ChatMessage, text: string): Promise<void> {
    const answer = readChatMessage(await api.editMessage(message.id, text));
    if (answer) updateMessage(answer);
    this.#focus();
  }

  send(): Promise<void> {
    const host = this.#host;
    const id = host.chatId();
    const rules = host.rules();
    const secret = rules.isSecret;
    if (host.supportChat() && this.draft.trim() === '/menu') {
      void this.#fill('');
      clearDraft(id);
      return host.reopenSupportForm();
    }
    const threadRootId = host.threadRootId();
    return sendText(this.draft, {
      chatId: id,
      userId: host.userId,
      threadRootId: threadRootId || null,
      mayText: (text) => rules.canSend && rules.allowsText(text),
      takeComposer: () => this.#takeComposer(),
      restoreComposer: (snapshot) => this.#restoreComposer(snapshot),
      sendComment: async (rootId, text) => {
        const answer = readChatMessage(await api.sendMessageComment(rootId, text));
        if (answer) applySentMessage(answer);
        return answer;
      },
      editMessage: (message, text) => (secret ? this.#editSecret(message, text) : this.#editPlain(message, text)),
      sendWithOutbox: (text, replyToId, onLocal) =>
        secret ? this.#sendSecret(text, replyToId) : sendMessageWithOutbox(id, text, host.userId(), replyToId, onLocal),
      insertOptimistic: (local) => {
        applySentMessage(local);
        if (local.chat_id !== host.chatId()) return;
        host.firstPageDone();
        void host.scroll.toBottom(true);
      },
      settleSent: (message) => {
        const current = host.chatId();
        logChat(`message send chatId=${current} messageId=${message.id}`);
        this.#settle(current, message);
        this.#focus();
        void host.scroll.toBottom(true);
      },
      banToast: () => showToast('Пользователь забанен', 'info'),
      reportError: (error) => showError(error),
      isNetworkError,
    });
  }

  /** A text chosen outside the field (a bot's button) goes out as if typed. */
  sendTextOf(text: string): Promise<void> {
    this.draft = text;
    return this.send();
  }

  /** A ready-made text (a location) goes straight to the server, without the outbox. */
  async sendReady(text: string, label: string, refocus: boolean): Promise<void> {
    const host = this.#host;
    const rules = host.rules();
    if (text.trim() === '' || rules.isSecret || !rules.canSend || !rules.allowsText(text)) return;
    const id = host.chatId();
    const reply = this.replyTo;
    this.replyTo = null;
    host.scroll.stickToBottom = true;
    try {
      const answer = sentMessageOf(await api.sendMessage(id, text, reply?.id ?? null));
      if (!answer) return;
      logChat(`${label} send chatId=${id} messageId=${answer.id}`);
      applySentMessage(answer);
      this.#settle(id, answer);
      if (refocus) this.#focus();
      void host.scroll.toBottom(true);
    } catch (error) {
      showError(error);
      this.replyTo = reply;
    }
  }

  sendAttachments(items: QueuedItem[], caption: string): void {
    const host = this.#host;
    const me = host.userId();
    const rules = host.rules();
    if (me === '' || !rules.canSend || rules.isSecret || items.length === 0) return;
    const chatId = host.chatId();
    const reply = this.replyTo;
    this.replyTo = null;
    host.scroll.stickToBottom = true;
    clearDraft(chatId);
    queueAttachmentMessage({ chatId, senderId: me, replyToId: reply?.id ?? null, caption, items, summary: host.summary() });
    this.#focus();
    void host.scroll.toBottom(true);
  }

  startReply(message: ChatMessage): void {
    if (!this.#host.rules().canSend) return;
    this.editing = null;
    this.replyTo = message;
    this.#focus();
  }

  startEdit(message: ChatMessage): void {
    this.replyTo = null;
    this.editing = message;
    this.draftHold = true;
    void this.#fill((message.text ?? '').trim())?.then(() => this.#host.composer()?.focusField(true));
  }

  cancelEdit(): void {
    this.editing = null;
    this.draftHold = false;
    void this.#fill(draftOf(this.#host.chatId()));
  }

  pickBanTarget(username: string): void {
    this.draft = `/ban @${username} `;
    setDraftDebounced(this.#host.chatId(), this.draft);
    this.#focus(true);
  }

  /** The composer takes the reply target for what it sends itself (a voice note), clearing it. */
  takeReply(): string | null {
    const id = this.replyTo?.id ?? null;
    this.replyTo = null;
    return id;
  }

  /** Another chat opens with nothing replied to or edited. */
  reset(): void {
    this.replyTo = null;
    this.editing = null;
  }
}
