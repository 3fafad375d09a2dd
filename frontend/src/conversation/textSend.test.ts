import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../core/model';
import { sendText, type ComposerSnapshot, type TextSendDeps } from './textSend';

const reply: ChatMessage = { id: 'r1', chat_id: 'c' };
const sent = (status: ChatMessage['send_status']): ChatMessage => ({ id: 's1', chat_id: 'c', send_status: status });

function deps(over: Partial<TextSendDeps> = {}) {
  const snapshot: ComposerSnapshot = { draft: ' привет ', replyTo: reply, editing: null };
  const d = {
    chatId: 'c',
    userId: () => 'me',
    threadRootId: null,
    mayText: () => true,
    takeComposer: vi.fn(() => snapshot),
    restoreComposer: vi.fn(),
    sendComment: vi.fn(async () => sent('sent')),
    editMessage: vi.fn(async () => undefined),
    sendWithOutbox: vi.fn(async (_t: string, _r: string | null, onLocal: (m: ChatMessage) => void) => {
      onLocal({ id: 'local:1', chat_id: 'c', send_status: 'sending' });
      return sent('sent');
    }),
    insertOptimistic: vi.fn(),
    settleSent: vi.fn(),
    banToast: vi.fn(),
    reportError: vi.fn(),
    isNetworkError: (e: unknown) => e instanceof TypeError,
    ...over,
  };
  return { d, snapshot };
}

describe('text send', () => {
  it('sends the trimmed text with the reply, shows the local copy, then settles the answer', async () => {
    const { d } = deps();
    await sendText(' привет ', d);
    expect(d.sendWithOutbox).toHaveBeenCalledWith('привет', 'r1', expect.any(Function));
    expect(d.insertOptimistic).toHaveBeenCalledTimes(1);
    expect(d.settleSent).toHaveBeenCalledWith(sent('sent'));
  });

  it('sends nothing for blank text or a kind the chat does not allow', async () => {
    for (const [text, mayText] of [['   ', true], ['ссылка', false]] as const) {
      const { d } = deps({ mayText: () => mayText });
      await sendText(text, d);
      expect(d.takeComposer).not.toHaveBeenCalled();
      expect(d.sendWithOutbox).not.toHaveBeenCalled();
    }
  });

  it('a refused send reports the error and gives the text, reply and edit back; a network failure is silent', async () => {
    const refused = deps({ sendWithOutbox: vi.fn(async () => Promise.reject(new Error('forbidden'))) });
    await sendText('привет', refused.d);
    expect(refused.d.reportError).toHaveBeenCalledTimes(1);
    expect(refused.d.restoreComposer).toHaveBeenCalledWith(refused.snapshot);
    const offline = deps({
      editMessage: vi.fn(async () => Promise.reject(new TypeError('fetch'))),
      takeComposer: vi.fn(() => ({ draft: 'новый', replyTo: null, editing: reply })),
    });
    await sendText('новый', offline.d);
    expect(offline.d.editMessage).toHaveBeenCalledWith(reply, 'новый');
    expect(offline.d.reportError).not.toHaveBeenCalled();
    expect(offline.d.restoreComposer).toHaveBeenCalledTimes(1);
  });

  it('a ban command shows no local bubble, and "banned" only once the server took it', async () => {
    for (const [answer, toasts] of [[sent('sent'), 1], [null, 1], [sent('pending'), 0]] as const) {
      const { d } = deps({
        sendWithOutbox: vi.fn(async (_t: string, _r: string | null, onLocal: (m: ChatMessage) => void) => {
          onLocal({ id: 'local:1', chat_id: 'c' });
          return answer;
        }),
      });
      await sendText('/ban @bob спам', d);
      expect(d.insertOptimistic).not.toHaveBeenCalled();
      expect(d.banToast).toHaveBeenCalledTimes(toasts);
      expect(d.settleSent).not.toHaveBeenCalled();
    }
  });

  it('a comment thread sends a comment and drops the reply', async () => {
    const { d } = deps({ threadRootId: 'root' });
    await sendText('к посту', d);
    expect(d.sendComment).toHaveBeenCalledWith('root', 'к посту');
    expect(d.sendWithOutbox).not.toHaveBeenCalled();
  });
});
