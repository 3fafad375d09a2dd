// The one call of the page and the stores every call screen renders from.
import { get, writable } from 'svelte/store';
import { api } from '../core/api';
import { chats } from '../core/chats';
import type { ChatSummary, User } from '../core/model';
import { isRecord } from '../core/model';
import { navigate } from '../core/session';

export type CallKind = 'voice' | 'video';
export type ActiveCallState = 'outgoing' | 'incoming' | 'accepting' | 'connecting' | 'active';
export type VideoSource = 'camera' | 'screen' | null;

export interface ActiveCall {
  readonly id: string;
  readonly peer: User;
  readonly localUser?: User;
  readonly kind: CallKind;
  readonly state: ActiveCallState;
  readonly muted: boolean;
  readonly speaker: boolean;
  readonly localInitiated: boolean;
  readonly startedAt?: number;
  readonly isGroup?: boolean;
  readonly title?: string;
  readonly participants?: readonly User[];
  readonly groupChatId?: string;
  readonly videoSource?: VideoSource;
  readonly remoteVideoSource?: VideoSource;
  readonly remoteVideoSources?: Readonly<Record<string, VideoSource>>;
  readonly peerPlatform?: string;
  readonly peerSupportsScreenShare?: boolean;
}

export interface CallMedia {
  readonly local: MediaStream | null;
  readonly remote: MediaStream | null;
}

export const PREVIEW_CALL_ID = 'preview-call';
const GROUP_PEER_PREFIX = 'chat:';

export const callSession = writable<ActiveCall | null>(null);
export const callMinimized = writable(false);
export const callMedia = writable<CallMedia>({ local: null, remote: null });
export const groupCallMedia = writable<Readonly<Record<string, MediaStream>>>({});

/** Which conference path owns the current session; the paths set and clear them. */
export const conferencePaths = { conferenceCallActive: false, hostedConferenceActive: false };

export const hasActiveCall = (): boolean => get(callSession) !== null;
export const minimizeCall = (): void => callMinimized.set(true);
export const restoreCall = (): void => callMinimized.set(false);

const unknownCaller = (id: string): User => ({ id, username: 'caller', first_name: 'Неизвестный', last_name: 'абонент', avatar_url: '' });

/** The pseudo-user that stands for a group chat in a group call. */
export function groupCallPeer(chatId: string, title: string | undefined, username: string | undefined, fallbackTitle = 'Group call'): User {
  return {
    id: `${GROUP_PEER_PREFIX}${chatId}`,
    username: username || 'group',
    first_name: title || fallbackTitle,
    last_name: '',
    avatar_url: '',
  };
}

const isOneToOneChat = (type: unknown) => type === 'direct' || type === 'secret';

export function isActiveGroupCallChat(
  session: ActiveCall | null,
  chatId: string,
  username?: string,
  title?: string,
): boolean {
  if (!session?.isGroup) return false;
  if (chatId && (chatId === session.groupChatId || session.peer.id === `${GROUP_PEER_PREFIX}${chatId}`)) return true;
  if (username && username === session.peer.username) return true;
  return Boolean(title) && title === session.title;
}

export function isActiveCallChat(
  session: ActiveCall | null,
  chatId: string,
  peerUserId: string | undefined,
  chatType: string | undefined,
  chatUsername?: string,
  chatTitle?: string,
): boolean {
  if (!session || session.state === 'incoming') return false;
  if (session.isGroup) return isActiveGroupCallChat(session, chatId, chatUsername, chatTitle);
  return isOneToOneChat(chatType) && Boolean(peerUserId) && peerUserId === session.peer.id;
}

export function resolveCallChatId(session: ActiveCall | null, list: readonly ChatSummary[] = get(chats)): string {
  if (!session) return '';
  if (session.groupChatId) return session.groupChatId;
  if (session.peer.id.startsWith(GROUP_PEER_PREFIX)) return session.peer.id.slice(GROUP_PEER_PREFIX.length);
  const chat = list.find((c) => isOneToOneChat(c.chat.type) && c.peer?.id === session.peer.id);
  return chat?.chat.id ?? '';
}

let lastShownCallId: string | null = null;

export function restoreCallOverlay(): void {
  const session = get(callSession);
  lastShownCallId = session?.id ?? null;
  // The preview call's group is made up: there is no chat to open, and the dock shows wherever the user is.
  const chatId = session?.id === PREVIEW_CALL_ID ? '' : resolveCallChatId(session);
  if (chatId) navigate({ name: 'chat', chatId });
  restoreCall();
}

const SHOWN_STATES: ReadonlySet<ActiveCallState> = new Set(['outgoing', 'connecting', 'accepting', 'active']);

// Each new call brings the overlay forward once; a later minimise by the user stands.
callSession.subscribe((session) => {
  if (!session) {
    lastShownCallId = null;
    return;
  }
  if (session.id === PREVIEW_CALL_ID || !SHOWN_STATES.has(session.state) || session.id === lastShownCallId) return;
  lastShownCallId = session.id;
  if (get(callMinimized)) restoreCall();
});

function userFromChats(userId: string, list: readonly ChatSummary[]): User | undefined {
  for (const summary of list) {
    if (summary.peer?.id === userId) return summary.peer;
  }
  for (const summary of list) {
    const member = summary.members?.find((m) => m.user?.id === userId);
    if (member?.user) return member.user;
  }
  return undefined;
}

/** The user as the call screens show them: the chat list first, then the server, else the unknown
 * caller, who keeps the id so that answers still reach them. */
export async function resolveCallUser(userId: string): Promise<User> {
  const known = userFromChats(userId, get(chats));
  if (known) return known;
  try {
    const profile = await api.getUserProfile(userId);
    if (!isRecord(profile)) return unknownCaller(userId);
    return {
      username: 'user',
      avatar_url: '',
      last_seen_at: new Date().toISOString(),
      is_online: false,
      created_at: '',
      updated_at: '',
      ...profile,
      id: typeof profile.id === 'string' && profile.id ? profile.id : userId,
    };
  } catch {
    return unknownCaller(userId);
  }
}
