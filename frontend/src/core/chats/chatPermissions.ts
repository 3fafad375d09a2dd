// What the current user may do in a chat: send each kind of content, pin, delete, ban, manage roles, call.
import type { ChatMember, ChatSummary } from '../model/types';
import { itemKindOf, parseAttachments, STICKER_MARKER, VCIRCLE_MARKER, VIDEO_NOTE_MARKER, ATTACH_MARKER } from '../messages/content';
import { SERVICE_WEB_HOST, SHORT_LINK_HOSTS } from '../messages/linkHosts';

export const PERMISSION_KEYS = [
  'send_messages', 'send_text', 'send_media', 'send_photos', 'send_videos', 'send_music', 'send_files', 'send_voice',
  'send_video_notes', 'send_stickers', 'send_links', 'delete_messages', 'pin_messages', 'ban_members', 'mute_members',
  'delete_chat', 'change_title', 'change_description', 'change_avatar', 'change_username', 'manage_settings',
  'invite_members', 'assign_roles', 'manage_roles', 'start_calls', 'join_calls', 'save_media', 'block_screenshots',
] as const;

export type PermissionKey = (typeof PERMISSION_KEYS)[number];
export type ChatPermissions = Readonly<Partial<Record<PermissionKey, boolean>>>;

export interface ChatRole {
  readonly id: string;
  readonly name?: string;
  readonly is_system?: boolean;
  readonly permissions?: ChatPermissions;
}

export interface MessagePermissions {
  readonly sendText: boolean;
  readonly sendPhotos: boolean;
  readonly sendVideos: boolean;
  readonly sendMusic: boolean;
  readonly sendFiles: boolean;
  readonly sendMedia: boolean;
  readonly sendVoice: boolean;
  readonly sendVideoNotes: boolean;
  readonly sendStickers: boolean;
  readonly sendLinks: boolean;
  readonly canSendAny: boolean;
}

export type ContentKind = 'sticker' | 'video_note' | 'voice' | 'photo' | 'video' | 'music' | 'file' | 'link' | 'text';

const grant = (keys: readonly PermissionKey[], value = true): ChatPermissions =>
  Object.fromEntries(keys.map((k) => [k, value])) as ChatPermissions;

const FULL_RIGHTS = grant(['send_messages', 'delete_messages', 'pin_messages']);
const CHANNEL_ADMIN: ChatPermissions = {
  ...grant([
    'ban_members', 'change_title', 'change_description', 'change_avatar', 'change_username', 'manage_settings',
    'invite_members', 'assign_roles', 'delete_messages', 'start_calls', 'join_calls',
  ]),
  ...grant(['mute_members', 'send_messages'], false),
};
const CANNOT_SEND = grant(['send_messages'], false);
const OWNER = grant([
  'ban_members', 'mute_members', 'change_title', 'change_description', 'change_avatar', 'change_username', 'manage_roles',
  'assign_roles', 'manage_settings', 'invite_members', 'delete_messages', 'pin_messages', 'send_messages', 'delete_chat',
  'start_calls', 'join_calls',
]);
const GROUP_ADMIN: ChatPermissions = {
  ...grant([
    'ban_members', 'mute_members', 'change_title', 'change_description', 'change_avatar', 'change_username', 'assign_roles',
    'manage_settings', 'invite_members', 'delete_messages', 'send_messages', 'start_calls', 'join_calls',
  ]),
  ...grant(['manage_roles', 'delete_chat'], false),
};
const PLAIN_MEMBER = grant(['send_messages', 'start_calls', 'join_calls']);

export function effectivePermissions(
  summary: ChatSummary | null | undefined,
  member: ChatMember | null | undefined,
  roles: readonly ChatRole[] = [],
  fullRights = false,
): ChatPermissions {
  if (fullRights) return FULL_RIGHTS;
  if (summary?.chat.type === 'channel' && member && member.role !== 'owner') {
    return member.role === 'admin' ? CHANNEL_ADMIN : CANNOT_SEND;
  }
  const mine = summary?.my_permissions;
  if (typeof mine === 'object' && mine !== null) return mine as ChatPermissions;
  if (!member) return CANNOT_SEND;
  if (member.role === 'owner') return OWNER;
  if (member.role === 'admin') return GROUP_ADMIN;
  const role = member.custom_role_id ? roles.find((r) => r.id === member.custom_role_id) : undefined;
  return role?.permissions ?? PLAIN_MEMBER;
}

const permissionFlag = (p: ChatPermissions, key: PermissionKey, fallback: boolean) =>
  typeof p[key] === 'boolean' ? (p[key] as boolean) : fallback;

export function messagePermissions(p: ChatPermissions): MessagePermissions {
  const base = p.send_messages === true;
  const media = permissionFlag(p, 'send_media', base);
  const text = permissionFlag(p, 'send_text', base);
  const f = (key: PermissionKey) => base && permissionFlag(p, key, media);
  const photos = f('send_photos');
  const videos = f('send_videos');
  const music = f('send_music');
  const files = f('send_files');
  const sendMedia = photos || videos || music || files;
  const out = {
    sendText: base && text,
    sendPhotos: photos,
    sendVideos: videos,
    sendMusic: music,
    sendFiles: files,
    sendMedia,
    sendVoice: f('send_voice'),
    sendVideoNotes: f('send_video_notes'),
    sendStickers: f('send_stickers'),
    sendLinks: f('send_links'),
  };
  return { ...out, canSendAny: base && (out.sendText || out.sendLinks || sendMedia || out.sendVoice || out.sendVideoNotes || out.sendStickers) };
}

const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const LINK_HOSTS = [...SHORT_LINK_HOSTS, SERVICE_WEB_HOST].map(escapeRe).join('|');
const LINK_RE = new RegExp(`https?://|www\\.|(?:${LINK_HOSTS})/|(?:^|\\s)[\\p{L}\\p{N}-]+\\.(?:com|ru|org|net|io|me|app|dev)(?:/|\\s|$)`, 'iu');

export const containsLink = (text: string) => LINK_RE.test(text.trim());

export function contentKindOf(text: string): ContentKind {
  const t = text.trim();
  if (t.startsWith(STICKER_MARKER)) return 'sticker';
  if (t.startsWith(VIDEO_NOTE_MARKER) || t.startsWith(VCIRCLE_MARKER)) return 'video_note';
  if (t.startsWith(ATTACH_MARKER)) {
    const items = parseAttachments(t)?.items ?? [];
    if (items.length === 0) return 'file';
    if (items.length === 1 && items[0].name.startsWith('voice-')) return 'voice';
    const kinds = new Set(items.map((i) => itemKindOf(i.mime, i.name)));
    if (kinds.size === 1 && kinds.has('image')) return 'photo';
    if (kinds.size === 1 && kinds.has('video')) return 'video';
    if (kinds.size === 1 && kinds.has('audio')) return 'music';
    return 'file';
  }
  return containsLink(t) ? 'link' : 'text';
}

const CONTENT_FLAG: Readonly<Record<ContentKind, keyof MessagePermissions>> = {
  text: 'sendText',
  link: 'sendLinks',
  photo: 'sendPhotos',
  video: 'sendVideos',
  music: 'sendMusic',
  file: 'sendFiles',
  voice: 'sendVoice',
  video_note: 'sendVideoNotes',
  sticker: 'sendStickers',
};

export const canSendContent = (p: ChatPermissions, kind: ContentKind) => messagePermissions(p)[CONTENT_FLAG[kind] ?? 'canSendAny'];

type Who = [summary: ChatSummary | null | undefined, member: ChatMember | null | undefined, roles?: readonly ChatRole[]];

const has = (key: PermissionKey, ...who: Who) => effectivePermissions(...who, false)[key] === true;
export const canDeleteChat = (...who: Who) => has('delete_chat', ...who);
export const canBanMembers = (...who: Who) => has('ban_members', ...who);
export const canDeleteMessages = (...who: Who) => has('delete_messages', ...who);
export const canManageRoles = (...who: Who) => has('assign_roles', ...who) || has('manage_roles', ...who);

export function canPinMessages(summary: Who[0], member: Who[1], roles: readonly ChatRole[] = [], fullRights = false): boolean {
  return effectivePermissions(summary, member, roles, fullRights).pin_messages === true;
}

/** Full rights, saved and secret chats, owners and admins are never restricted by media rules. */
function unrestricted(summary: Who[0], member: Who[1], fullRights: boolean): boolean {
  const type = summary?.chat.type;
  return fullRights || type === 'saved' || type === 'secret' || member?.role === 'owner' || member?.role === 'admin';
}

export function canSaveMedia(summary: Who[0], member: Who[1], roles: readonly ChatRole[] = [], fullRights = false): boolean {
  if (unrestricted(summary, member, fullRights)) return true;
  return effectivePermissions(summary, member, roles).save_media !== false;
}

export function blocksScreenshots(summary: Who[0], member: Who[1], roles: readonly ChatRole[] = [], fullRights = false): boolean {
  if (unrestricted(summary, member, fullRights)) return false;
  return effectivePermissions(summary, member, roles).block_screenshots === true;
}

function groupCallAllowed(key: 'start_calls' | 'join_calls', ...who: Who): boolean {
  const s = who[0];
  if (s?.chat.type !== 'group' || s.chat.calls_enabled === false || s.is_banned) return false;
  return has(key, ...who);
}
export const canStartGroupCall = (...who: Who) => groupCallAllowed('start_calls', ...who);
export const canJoinGroupCall = (...who: Who) => groupCallAllowed('join_calls', ...who);

export const bannedText = (type: string) =>
  type === 'channel' ? 'Вы были забанены в этом канале' : 'Вы были забанены в этой группе';
export const deleteChatLabel = (type: string) => (type === 'channel' ? 'Удалить канал' : 'Удалить группу');
export const deleteChatConfirmText = (type: string) =>
  type === 'channel' ? 'Вы уверены, что хотите удалить канал?' : 'Вы уверены, что хотите удалить группу?';
