// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { chats, findChat, resetChats } from '../core/chats';
import { messagesByChat, parseAttachments, resetMessages } from '../core/messages';
import type { ChatSummary } from '../core/model';
import { cachedMediaUrl } from '../core/platform';
import { attachmentPayload, queueAttachmentMessage, retryAttachmentMessage } from './attachmentQueue';

const file = (name: string, mime: string, bytes = [1, 2, 3]) => ({ blob: new Blob([new Uint8Array(bytes)], { type: mime }), name, mime });
const photos = () => ['a.jpg', 'b.jpg', 'c.jpg'].map((n) => file(n, 'image/jpeg'));
const shown = () => get(messagesByChat).c ?? [];
const settled = () => vi.waitFor(() => expect(shown()[0]?.send_status).not.toBe('sending'));

let uploads: string[];
let failUpload: (name: string) => boolean;
let sendAnswer: (args: Record<string, unknown>) => unknown;
let bridge: ReturnType<typeof installFakeBridge>;
let objectUrls = 0;

beforeEach(() => {
  uploads = [];
  failUpload = () => false;
  sendAnswer = (args) => ({ id: 's1', chat_id: args.chatId, sender_id: 'me', text: args.text, created_at: '2026-01-01T00:00:00Z' });
  URL.createObjectURL = () => `blob:test/${(objectUrls += 1)}`;
  bridge = installFakeBridge((cmd, args) => {
    if (cmd === 'upload_file') {
      const name = String(args.filename);
      uploads.push(name);
      if (failUpload(name)) throw new Error('upload refused');
      return { url: `/uploads/${uploads.length}-${name}` };
    }
    if (cmd === 'send_message') return sendAnswer(args);
    return null;
  });
});
afterEach(() => {
  bridge.uninstall();
  resetMessages();
  resetChats();
});

describe('attachment payloads', () => {
  it('drops a blank caption and marks voice notes by name', () => {
    const payload = attachmentPayload([file('Voice-Memo.ogg', 'audio/ogg'), file('report.pdf', 'application/pdf')], ['u1', 'u2'], '   ');
    expect('caption' in payload).toBe(false);
    expect(payload.items.map((i) => [i.kind, i.voice, i.size])).toEqual([['audio', true, 3], ['document', undefined, 3]]);
    expect(attachmentPayload([], [], ' Подпись ').caption).toBe('Подпись');
  });
});

describe('the upload queue', () => {
  it('shows the message at once, uploads one by one and puts the server message in its place', async () => {
    const local = queueAttachmentMessage({ chatId: 'c', senderId: 'me', caption: ' Отпуск ', items: photos() });
    expect(local.id).toMatch(/^local:/);
    expect(shown()).toMatchObject([{ id: local.id, send_status: 'sending' }]);
    expect(parseAttachments(local.text ?? '')?.items.map((i) => i.url)).toEqual(local.text?.match(/blob:test\/\d+/g));
    await settled();
    expect(uploads).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    const sent = bridge.calls.find((c) => c.cmd === 'send_message')!.args;
    expect(sent.clientLocalId).toBe(local.id);
    const payload = parseAttachments(String(sent.text))!;
    expect(payload.caption).toBe('Отпуск');
    expect(payload.items.map((i) => i.url.slice(i.url.indexOf('/uploads/')))).toEqual(['/uploads/1-a.jpg', '/uploads/2-b.jpg', '/uploads/3-c.jpg']);
    expect(shown()).toMatchObject([{ id: 's1', local_id: local.id, send_status: 'sent' }]);
    // The uploaded files show from the local copies without a download.
    expect(cachedMediaUrl(payload.items[0].url)).toMatch(/^blob:test\//);
  });

  it('turns failed when the second of three uploads fails; a retry uploads all three again', async () => {
    failUpload = (name) => name === 'b.jpg';
    const local = queueAttachmentMessage({ chatId: 'c', senderId: 'me', caption: '', items: photos() });
    await settled();
    expect(shown()[0].send_status).toBe('failed');
    expect(uploads).toEqual(['a.jpg', 'b.jpg']);
    failUpload = () => false;
    expect(retryAttachmentMessage(local.id)).toBe(true);
    expect(shown()[0].send_status).toBe('sending');
    await settled();
    expect(uploads).toEqual(['a.jpg', 'b.jpg', 'a.jpg', 'b.jpg', 'c.jpg']);
    expect(shown()[0].send_status).toBe('sent');
    expect(retryAttachmentMessage(local.id)).toBe(false);
    expect(retryAttachmentMessage('local:unknown')).toBe(false);
  });

  it('a failing send leaves the message failed; a bare acknowledgement counts as sent', async () => {
    sendAnswer = () => {
      throw new Error('server down');
    };
    const first = queueAttachmentMessage({ chatId: 'c', senderId: 'me', caption: '', items: [file('a.pdf', 'application/pdf')] });
    await settled();
    expect(shown()[0].send_status).toBe('failed');
    sendAnswer = () => ({ ok: true });
    retryAttachmentMessage(first.id);
    await settled();
    expect(shown()).toMatchObject([{ id: first.id, send_status: 'sent' }]);
    expect(retryAttachmentMessage(first.id)).toBe(false);
    expect(bridge.calls.filter((c) => c.cmd === 'send_message')).toHaveLength(2);
  });

  it('adds a chat the list does not hold yet, with the pending message and no unread count', async () => {
    const summary = { chat: { id: 'c', type: 'direct', updated_at: '2026-01-01T00:00:00Z' }, unread_count: 5 } as ChatSummary;
    const local = queueAttachmentMessage({ chatId: 'c', senderId: 'me', caption: '', items: photos().slice(0, 1), summary });
    expect(findChat('c')).toMatchObject({ unread_count: 0, last_message: { id: local.id } });
    await settled();
    expect(get(chats).find((s) => s.chat.id === 'c')?.unread_count).toBe(0);
  });
});
