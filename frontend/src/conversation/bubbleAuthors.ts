// Who wrote a message, as the bubble and the reply bar name it.
import type { ChatMember, ChatMessage, ChatSummary, User } from '../core/model';
import { displayName } from '../core/messages';

export interface AuthorContext {
  readonly currentUser: User | null;
  readonly members: readonly ChatMember[];
  readonly summary: ChatSummary | null;
}

export function authorUserOf(message: ChatMessage, ctx: AuthorContext): User | undefined {
  const sender = message.sender_id ?? '';
  if (ctx.currentUser && sender === ctx.currentUser.id) return ctx.currentUser;
  const member = ctx.members.find((m) => m.user_id === sender)?.user;
  if (member) return member;
  return ctx.summary?.peer && ctx.summary.peer.id === sender ? ctx.summary.peer : undefined;
}

export function authorNameOf(message: ChatMessage, ctx: AuthorContext): string {
  if (ctx.currentUser && message.sender_id === ctx.currentUser.id) return 'Вы';
  const user = authorUserOf(message, ctx);
  return (user && displayName(user)) || 'Сообщение';
}
