// Which chat the user has in front of them: the stores naming the open chat, the server's notification context
// (no push for the chat on screen), and the marker that reads what the user sees.
import { api } from '../core/api';
import { activeChatId, clearUnread, readingChatId } from '../core/chats';
import type { ChatMessage } from '../core/model';
import { createReadMarker } from './readMarker';

export interface AttentionHost {
  chatId(): string;
  /** The user reads what arrives: at the list's end, with the app in front. */
  reading(): boolean;
  lastStored(): ChatMessage | undefined;
  userId(): string;
}

export function createChatAttention(host: AttentionHost) {
  const marker = createReadMarker({
    reading: host.reading,
    lastMessage: host.lastStored,
    currentUserId: host.userId,
    markRead: (id) => api.markRead(host.chatId(), id),
    clearUnread: () => clearUnread(host.chatId()),
  });

  function showContext(): void {
    const visible = typeof document === 'undefined' || document.visibilityState !== 'hidden';
    void api.setNotificationContext(visible ? host.chatId() : null).catch(() => undefined);
  }
  const clearContext = () => void api.setNotificationContext(null).catch(() => undefined);
  const onVisibility = () => (document.visibilityState === 'hidden' ? clearContext() : showContext());

  return {
    mark: () => void marker.mark(),
    /** A chat opened in the screen: nothing of it is marked yet. */
    opened(id: string): void {
      marker.reset();
      activeChatId.set(id);
      showContext();
    },
    /** Reading started or stopped in the chat. */
    readingChanged(id: string, now: boolean): void {
      readingChatId.set(now ? id : null);
    },
    /** The page hidden or shown moves the notification context; answers the cleanup. */
    followPage(): () => void {
      document.addEventListener('visibilitychange', onVisibility);
      window.addEventListener('pagehide', clearContext);
      window.addEventListener('pageshow', showContext);
      return () => {
        document.removeEventListener('visibilitychange', onVisibility);
        window.removeEventListener('pagehide', clearContext);
        window.removeEventListener('pageshow', showContext);
      };
    },
    closed(): void {
      activeChatId.set(null);
      readingChatId.set(null);
      clearContext();
    },
  };
}
