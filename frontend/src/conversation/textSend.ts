// The chat screen's text send: comment threads, edits and the outbox path, with the composer restored on failure.
import type { ChatMessage } from '../core/model';
import { isBanCommand } from './sendRules';

export interface ComposerSnapshot {
  readonly draft: string;
  readonly replyTo: ChatMessage | null;
  readonly editing: ChatMessage | null;
}

export interface TextSendDeps {
  readonly chatId: string;
  readonly userId: () => string;
  readonly threadRootId: string | null;
  readonly mayText: (text: string) => boolean;
  readonly takeComposer: () => ComposerSnapshot;
  readonly restoreComposer: (snapshot: ComposerSnapshot) => void;
  readonly sendComment: (rootId: string, text: string) => Promise<ChatMessage | null>;
  readonly editMessage: (message: ChatMessage, text: string) => Promise<void>;
  readonly sendWithOutbox: (
    text: string,
    replyToId: string | null,
    onLocal: (local: ChatMessage) => void,
  ) => Promise<ChatMessage | null>;
  readonly insertOptimistic: (local: ChatMessage) => void;
  /** Merges a sent message: the chat list moves up, the list scrolls to its end. */
  readonly settleSent: (message: ChatMessage) => void;
  readonly banToast: () => void;
  readonly reportError: (error: unknown) => void;
  readonly isNetworkError: (error: unknown) => boolean;
}

export async function sendText(draft: string, deps: TextSendDeps): Promise<void> {
  const text = draft.trim();
  if (text === '' || !deps.mayText(text)) return;
  const banCommand = isBanCommand(text);
  const snapshot = deps.takeComposer();
  try {
    if (deps.userId() === '') return;
    if (snapshot.editing) {
      await deps.editMessage(snapshot.editing, text);
      return;
    }
    let answer: ChatMessage | null;
    if (deps.threadRootId) {
      answer = await deps.sendComment(deps.threadRootId, text);
    } else {
      answer = await deps.sendWithOutbox(text, snapshot.replyTo?.id ?? null, (local) => {
        if (!banCommand) deps.insertOptimistic(local);
      });
    }
    if (banCommand) {
      // A ban is reported once the server took the command (an answer or the host's acknowledgement);
      // one only queued in the outbox has not happened yet.
      if (answer?.send_status !== 'pending') deps.banToast();
      return;
    }
    if (answer) deps.settleSent(answer);
  } catch (error) {
    if (!deps.isNetworkError(error)) deps.reportError(error);
    deps.restoreComposer(snapshot);
  }
}
