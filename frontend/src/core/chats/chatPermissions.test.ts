// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { archiveSettings, autoArchiveNewContact, patchArchiveSettings } from './archiveSettings';
import { normalizeBotKeyboard } from './botKeyboards';
import {
  blocksScreenshots,
  canJoinGroupCall,
  canPinMessages,
  canSaveMedia,
  contentKindOf,
  effectivePermissions,
  messagePermissions,
  type ChatRole,
} from './chatPermissions';
import type { ChatMember, ChatSummary } from '../model/types';
import { setCurrentUser } from '../session/routes';
import { appSettings } from '../settings/settings';
import { installFakeBridge } from '../../../testing/fakeBridge';

const chat = (type: string, extra: Record<string, unknown> = {}): ChatSummary => ({ chat: { id: 'c', type, ...extra } });
const member = (role: string, extra: Partial<ChatMember> = {}): ChatMember => ({ user_id: 'me', role, ...extra });
const roles: ChatRole[] = [{ id: 'r1', permissions: { send_messages: true, pin_messages: true, save_media: false } }];

describe('effective permissions', () => {
  it.each([
    ['full rights', chat('group'), member('member'), true, { pin_messages: true, send_messages: true }, ['delete_chat']],
    ['channel admin, even with my_permissions', { ...chat('channel'), my_permissions: { send_messages: true } }, member('admin'), false, { send_messages: false, ban_members: true }, []],
    ['channel owner uses my_permissions', { ...chat('channel'), my_permissions: { send_messages: true } }, member('owner'), false, { send_messages: true }, []],
    ['channel subscriber', chat('channel'), member('member'), false, { send_messages: false }, []],
    ['no member record', chat('group'), null, false, { send_messages: false }, []],
    ['group owner', chat('group'), member('owner'), false, { delete_chat: true, pin_messages: true }, []],
    ['group admin cannot pin or delete the chat', chat('group'), member('admin'), false, { delete_chat: false }, ['pin_messages']],
    ['custom role', chat('group'), member('member', { custom_role_id: 'r1' }), false, { pin_messages: true }, []],
    ['plain member', chat('group'), member('member'), false, { send_messages: true, join_calls: true }, ['pin_messages']],
  ])('%s', (_n, summary, who, full, want, absent: string[]) => {
    const got = effectivePermissions(summary as ChatSummary, who, roles, full);
    expect(got).toMatchObject(want);
    for (const key of absent) expect(got).not.toHaveProperty(key);
  });

  it('message permissions follow base, media and per-kind flags', () => {
    expect(messagePermissions({ send_messages: true, send_media: false, send_stickers: true })).toMatchObject({
      sendStickers: true,
      sendPhotos: false,
      sendMedia: false,
      canSendAny: true,
    });
    expect(messagePermissions({ send_messages: false, send_text: true }).canSendAny).toBe(false);
  });

  it('media saving, screenshots and group calls', () => {
    expect(canSaveMedia(chat('group'), member('member', { custom_role_id: 'r1' }), roles)).toBe(false);
    expect(canSaveMedia(chat('secret'), member('member', { custom_role_id: 'r1' }), roles)).toBe(true);
    expect(blocksScreenshots(chat('group'), member('admin'), [{ id: 'x', permissions: { block_screenshots: true } }])).toBe(false);
    expect(canPinMessages(chat('direct'), null, [], true)).toBe(true);
    expect(canJoinGroupCall(chat('group'), member('member'))).toBe(true);
    expect(canJoinGroupCall(chat('group', { calls_enabled: false }), member('member'))).toBe(false);
    expect(canJoinGroupCall(chat('channel'), member('owner'))).toBe(false);
  });

  it.each([
    ['[[sticker]]{}', 'sticker'],
    ['[[vcircle]]{}', 'video_note'],
    ['[[attach]]{"v":1,"items":[{"kind":"audio","url":"/u/v","name":"voice-1.ogg","size":1,"mime":"audio/ogg"}]}', 'voice'],
    ['[[attach]]{"v":1,"items":[{"kind":"audio","url":"/u/v","name":"voice.ogg","size":1,"mime":"audio/ogg"}]}', 'music'],
    ['[[attach]]{"v":1,"items":[{"kind":"image","url":"/u/a","name":"a.png","size":1,"mime":"image/png"},{"kind":"video","url":"/u/b","name":"b.mp4","size":1,"mime":"video/mp4"}]}', 'file'],
    ['смотри example.com/page', 'link'],
    ['зайди на www.test', 'link'],
    ['версия 1.2.3 вышла', 'text'],
  ])('content kind of %s is %s', (text, kind) => {
    expect(contentKindOf(text)).toBe(kind);
  });
});

describe('archive settings and keyboards', () => {
  let bridge: ReturnType<typeof installFakeBridge> | null = null;
  afterEach(() => bridge?.uninstall());

  it('reads leniently and patches over defaults', () => {
    expect(archiveSettings({ archives: { auto_lock_minutes: 15 } }).auto_lock_minutes).toBe(10);
    expect(archiveSettings({ archives: { auto_lock_minutes: 'never' } }).auto_lock_minutes).toBe('never');
    expect(patchArchiveSettings({}, { enabled: true }).archives).toMatchObject({ enabled: true, notify_new_contacts: true, auto_lock_minutes: 10 });
  });

  it('archives and mutes a new contact\'s chat in one call; never one the user wrote first', async () => {
    setCurrentUser({ id: 'me' });
    appSettings.update((s) => ({ ...s, extra: { archives: { enabled: true, archive_new_contacts: true, notify_new_contacts: false } } }));
    bridge = installFakeBridge(() => null);
    const direct = (sender: string) => ({ chat: { id: 'd', type: 'direct' }, last_message: { id: 'm', chat_id: 'd', sender_id: sender } });
    await autoArchiveNewContact(direct('me'));
    await autoArchiveNewContact(direct('stranger'));
    expect(bridge.commands()).toEqual([
      { cmd: 'update_chat_preferences', args: { id: 'd', pinned: null, muted: true, mutedUntil: null, archived: true } },
    ]);
  });

  it('keeps at most 2 buttons a row and 8 in all', () => {
    const row = [{ text: 'a' }, { text: 'b' }, { text: 'c' }];
    const out = normalizeBotKeyboard([row, row, row, row, row]);
    expect(out.map((r) => r.length)).toEqual([2, 2, 2, 2]);
  });
});
