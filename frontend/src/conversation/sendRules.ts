// What the user may send in the open chat, what replaces the composer when nothing may be sent, the field's
// placeholder, and the members offered after "/ban".
import { isSecretActive } from './secretChat';
import type { ChatMember, ChatSummary, User } from '../core/model';
import {
  bannedText,
  canSendContent,
  contentKindOf,
  effectivePermissions,
  messagePermissions,
  type BlockEntry,
  type ChatRole,
} from '../core/chats';
import { displayName } from '../core/messages';

export interface SendInputs {
  readonly summary: ChatSummary | null | undefined;
  readonly members: readonly ChatMember[];
  readonly roles: readonly ChatRole[];
  readonly isBanned: boolean;
  readonly currentUserId: string;
  readonly blocks: readonly BlockEntry[];
  readonly desktop: boolean;
  readonly editing: boolean;
  readonly draft: string;
}

export interface SendRules {
  readonly chatType: string;
  readonly isDirectLike: boolean;
  readonly isSecret: boolean;
  readonly canSend: boolean;
  readonly canText: boolean;
  readonly canVoice: boolean;
  readonly canCircle: boolean;
  readonly canMedia: boolean;
  readonly canStickers: boolean;
  readonly canPoll: boolean;
  readonly canRecord: boolean;
  readonly canToggleRecordMode: boolean;
  readonly canSchedule: boolean;
  readonly canBan: boolean;
  /** The text content check: may this text be sent at all? */
  readonly allowsText: (text: string) => boolean;
}

export const cannotWriteText = (chatType: string) =>
  chatType === 'channel' ? 'Вы не можете писать в этот канал' : 'Вы не можете писать в эту группу';

export function sendRules(input: SendInputs): SendRules {
  const summary = input.summary;
  const chatType = String(summary?.chat.type ?? '');
  const isDirectLike = chatType === 'direct' || chatType === 'secret';
  const isSecret = chatType === 'secret';
  const isDiscussionGroup = chatType === 'group' && Boolean(summary?.discussion_channel);
  const myMember = input.members.find((m) => m.user_id === input.currentUserId) ?? null;
  const perms = effectivePermissions(summary, myMember, input.roles, isDirectLike);
  const msg = messagePermissions(perms);
  const peerId = summary?.peer?.id;
  const peerSendable = !peerId || !input.blocks.some((b) => b.blocked_id === peerId && b.block_type === 'standard');
  const secretActive = isSecretActive(summary);
  const sendBlocked = input.isBanned || (isSecret && !secretActive);
  const canSend = sendBlocked ? false : isDirectLike ? peerSendable : msg.canSendAny;
  const canText = sendBlocked ? false : isDirectLike ? peerSendable : msg.sendText;
  const open = !sendBlocked && !isSecret;
  const canVoice = open && (isDirectLike || msg.sendVoice);
  const canCircle = open && !input.desktop && (isDirectLike || msg.sendVideoNotes);
  const canPoll = canText && !isSecret && !isDiscussionGroup;
  return {
    chatType,
    isDirectLike,
    isSecret,
    canSend,
    canText,
    canVoice,
    canCircle,
    canMedia: open && (isDirectLike || msg.sendMedia),
    canStickers: open && (isDirectLike || msg.sendStickers),
    canPoll,
    canRecord: canVoice || canCircle,
    canToggleRecordMode: canVoice && canCircle && !input.desktop,
    canSchedule: canText && !input.editing && !isSecret && input.draft.trim() !== '',
    canBan: perms.ban_members === true,
    // Direct and secret chats answer to the peer alone; groups and channels to the content kind's flag.
    allowsText: (text) => (isDirectLike ? peerSendable : canSendContent(perms, contentKindOf(text))),
  };
}

/** What replaces the composer, or null when the composer shows. */
export function composerNotice(rules: SendRules, isBanned: boolean, secretPending: boolean): string | null {
  if (isBanned) return bannedText(rules.chatType);
  if (rules.isSecret && secretPending) return 'Секретный чат ожидает подтверждения';
  if (!rules.canSend && !rules.isDirectLike) return cannotWriteText(rules.chatType);
  return null;
}

export function placeholderText(rules: SendRules, editing: boolean): string {
  if (editing) return 'Изменить сообщение...';
  if (rules.canSend && rules.canText) return 'Сообщение';
  if (rules.canSend) return 'Текстовые сообщения недоступны';
  // The cannot-write wording speaks of groups and channels; a chat with a blocked peer says why instead.
  return rules.isDirectLike ? 'Пользователь заблокирован' : cannotWriteText(rules.chatType);
}

export const isBanCommand = (text: string) => /^\/ban\s+/i.test(text);

const BAN_QUERY = /^\/ban\s*@?(\w*)$/i;
const MAX_SUGGESTIONS = 8;

/** Members offered while the draft is "/ban @name…"; empty when the list does not show. */
export function banSuggestions(draft: string, rules: SendRules, members: readonly ChatMember[], currentUserId: string): User[] {
  const match = BAN_QUERY.exec(draft.trim());
  if (!match || !rules.canBan || rules.isDirectLike || !rules.canSend) return [];
  const q = match[1].toLowerCase();
  const out: User[] = [];
  for (const m of members) {
    const user = m.user;
    if (!user || user.id === currentUserId || m.role === 'owner') continue;
    const matches = q === '' || (user.username ?? '').toLowerCase().startsWith(q) || displayName(user).toLowerCase().includes(q);
    if (matches) out.push(user);
    if (out.length === MAX_SUGGESTIONS) break;
  }
  return out;
}
