// What the chat header offers: who may be called, the group voice chat strip, the stranger banner.
import type { ChatMember, ChatMessage, ChatSummary, User } from '../core/model';
import { isRecord } from '../core/model';
import { isBotUser } from '../core/messages';
import type { GroupCallPresence } from '../core/calls';
import { readJson, writeJson } from '../core/platform';
import { SUPPORT_BOT_USERNAME } from './bots';

/** A bot is not called unless its profile switches calls on explicitly. */
export function botCallsDisabled(user: User | null | undefined): boolean {
  if (!isBotUser(user)) return false;
  return !(isRecord(user?.profile_extra) && user.profile_extra.calls_disabled === false);
}

export interface CallRuleInputs {
  readonly summary: ChatSummary | null;
  readonly peer: User | null | undefined;
  readonly isBanned: boolean;
  /** The effective permissions of the user in this chat. */
  readonly permissions: Readonly<Record<string, unknown>>;
}

const groupCallsOn = (input: CallRuleInputs, flag: 'start_calls' | 'join_calls') =>
  input.summary?.chat.type === 'group' &&
  input.summary.chat.calls_enabled !== false &&
  !input.isBanned &&
  input.permissions[flag] === true;

export const groupStartAllowed = (input: CallRuleInputs) => groupCallsOn(input, 'start_calls');
export const groupJoinAllowed = (input: CallRuleInputs) => groupCallsOn(input, 'join_calls');

export function canCall(input: CallRuleInputs): boolean {
  const type = input.summary?.chat.type;
  if (type === 'direct' || type === 'secret') return Boolean(input.peer) && !botCallsDisabled(input.peer);
  return groupStartAllowed(input);
}

export function presenceCount(presence: GroupCallPresence | null | undefined): number {
  if (!presence) return 0;
  const count = Number.isFinite(presence.participantCount) ? presence.participantCount : presence.participantIds.length;
  return Math.max(0, count || 0);
}

export const STRIP_LIMIT = 10;
export const stripCount = (presence: GroupCallPresence | null | undefined) => Math.min(presenceCount(presence), STRIP_LIMIT);

export function stripVisible(input: {
  readonly searchOpen: boolean;
  readonly chatType: string;
  readonly presence: GroupCallPresence | null | undefined;
  readonly inGroupCallHere: boolean;
}): boolean {
  return !input.searchOpen && input.chatType === 'group' && presenceCount(input.presence) > 0 && !input.inGroupCallHere;
}

const LIVE_STATES = new Set(['incoming', 'outgoing', 'accepting', 'connecting', 'active']);
export const isLiveCallState = (state: string | undefined) => LIVE_STATES.has(state ?? '');

// --- the stranger banner ---------------------------------------------------------

export const DISMISSED_KEY = 'brenvask.stranger-banner.dismissed';

/** The peers whose banner was closed on this device; anything but a list of texts reads as none. */
export function readDismissedStrangers(): string[] {
  const raw = readJson(DISMISSED_KEY);
  return Array.isArray(raw) && raw.every((id) => typeof id === 'string') ? raw : [];
}

export function dismissStranger(list: readonly string[], peerId: string): string[] {
  if (list.includes(peerId)) return [...list];
  const next = [...list, peerId];
  writeJson(DISMISSED_KEY, next);
  return next;
}

export interface StrangerInputs {
  readonly chatType: string;
  readonly peer: User | null | undefined;
  readonly peerBlocked: boolean;
  readonly supportChat: boolean;
  readonly searchOpen: boolean;
  readonly initialLoading: boolean;
  readonly messages: readonly ChatMessage[];
  readonly currentUserId: string;
  readonly dismissed: readonly string[];
}

/** A stranger wrote first and the user has not answered, blocked or closed the banner. */
export function strangerBannerVisible(input: StrangerInputs): boolean {
  const peer = input.peer;
  if (input.chatType !== 'direct' || !peer || isBotUser(peer) || input.supportChat || input.peerBlocked) return false;
  if (input.searchOpen || input.initialLoading || input.dismissed.includes(peer.id)) return false;
  let fromPeer = false;
  for (const m of input.messages) {
    if (m.deleted_at) continue;
    if (m.sender_id === input.currentUserId) return false;
    if (m.sender_id === peer.id) fromPeer = true;
  }
  return fromPeer;
}

export const isSupportChat = (chatType: string, peer: User | null | undefined) =>
  (chatType === 'direct' || chatType === 'secret') && peer?.username === SUPPORT_BOT_USERNAME;

export const memberOf = (members: readonly ChatMember[], userId: string) => members.find((m) => m.user_id === userId) ?? null;
