// The two permission editors: a role's fifteen switches, and the default role's rights in member terms.
import type { PermissionFlags } from './roles';

export const ROLE_SWITCHES: ReadonlyArray<readonly [key: string, label: string]> = [
  ['ban_members', 'Банить участников'],
  ['mute_members', 'Выдавать мут'],
  ['change_title', 'Менять название'],
  ['change_description', 'Менять описание'],
  ['change_avatar', 'Менять аватар'],
  ['change_username', 'Менять username'],
  ['manage_roles', 'Управлять ролями'],
  ['assign_roles', 'Назначать роли'],
  ['manage_settings', 'Управлять настройками'],
  ['invite_members', 'Приглашать людей'],
  ['delete_messages', 'Удалять сообщения'],
  ['pin_messages', 'Закреплять сообщения'],
  ['send_messages', 'Отправлять сообщения'],
  ['start_calls', 'Начинать звонки'],
  ['join_calls', 'Присоединяться к звонкам'],
];

const ON_FOR_NEW = new Set(['send_messages', 'start_calls', 'join_calls']);

export const NEW_ROLE_PERMISSIONS: PermissionFlags = {
  ...Object.fromEntries(ROLE_SWITCHES.map(([key]) => [key, ON_FOR_NEW.has(key)])),
  color: '#3b82f6',
};

/** A role opened in the editor: the new-role values under every key the role carries. */
export const roleForm = (permissions: PermissionFlags): PermissionFlags => ({ ...NEW_ROLE_PERMISSIONS, ...permissions });

export const MEDIA_SWITCHES: ReadonlyArray<readonly [key: string, label: string]> = [
  ['send_photos', 'Фотографии'],
  ['send_videos', 'Видео'],
  ['send_stickers', 'Стикеры и GIF'],
  ['send_music', 'Музыка'],
  ['send_files', 'Файлы'],
  ['send_voice', 'Голосовые сообщения'],
  ['send_video_notes', 'Видеосообщения'],
  ['send_links', 'Отправка ссылок'],
];

export interface MemberSwitches {
  readonly text: boolean;
  readonly media: Readonly<Record<string, boolean>>;
  readonly invite: boolean;
  readonly pin: boolean;
  readonly profile: boolean;
  readonly blockDownloads: boolean;
  readonly blockScreenshots: boolean;
}

const allMedia = (on: boolean) => Object.fromEntries(MEDIA_SWITCHES.map(([key]) => [key, on]));

export const MEMBER_SWITCHES_BEFORE_LOAD: MemberSwitches = {
  text: true,
  media: allMedia(true),
  invite: true,
  pin: true,
  profile: false,
  blockDownloads: false,
  blockScreenshots: false,
};

const flag = (v: unknown, fallback: boolean) => (v === true ? true : v === false ? false : fallback);

export function readMemberSwitches(p: PermissionFlags): MemberSwitches {
  const base = p.send_messages === true;
  const media = flag(p.send_media, base);
  return {
    text: flag(p.send_text, base),
    media: Object.fromEntries(MEDIA_SWITCHES.map(([key]) => [key, flag(p[key], media)])),
    invite: p.invite_members === true,
    pin: p.pin_messages === true,
    profile: p.change_title === true || p.change_description === true || p.change_avatar === true,
    blockDownloads: p.save_media === false,
    blockScreenshots: p.block_screenshots === true,
  };
}

/** How many of the thirteen rights the member editor shows a role grants: text, the eight media kinds, invites,
 * pins, the chat's profile and downloads. Blocking screenshots takes a right away and never counts. */
export function grantedRights(p: PermissionFlags): number {
  const s = readMemberSwitches(p);
  return [s.text, ...Object.values(s.media), s.invite, s.pin, s.profile, !s.blockDownloads].filter(Boolean).length;
}

// Links alone do not make a member a sender.
const SENDING_MEDIA = ['send_photos', 'send_videos', 'send_music', 'send_files', 'send_voice', 'send_video_notes', 'send_stickers'];

/** The role's permissions with the switches written in; keys the screen does not show stay. A channel's members never send;
 * its hidden sending switches go back as they were read. */
export function writeMemberSwitches(current: PermissionFlags, s: MemberSwitches, channel: boolean): PermissionFlags {
  const m = s.media;
  const sending = {
    send_messages: !channel && (s.text || SENDING_MEDIA.some((k) => m[k])),
    send_text: s.text,
    send_media: m.send_photos || m.send_videos || m.send_music || m.send_files,
    ...m,
  };
  return {
    ...current,
    ...sending,
    invite_members: s.invite,
    pin_messages: s.pin,
    change_title: s.profile,
    change_description: s.profile,
    change_avatar: s.profile,
    change_username: s.profile,
    save_media: !s.blockDownloads,
    block_screenshots: s.blockScreenshots,
  };
}

export const mediaOnCount = (s: MemberSwitches) => MEDIA_SWITCHES.filter(([key]) => s.media[key]).length;
