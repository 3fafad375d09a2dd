// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { appSettings, defaultSettings } from '../core/settings';
import {
  createSavedTag,
  deleteSavedTag,
  legacyTagsKey,
  loadSavedTags,
  readSavedTags,
  savedTags,
  setMessageTag,
} from './savedTags';

let bridge: ReturnType<typeof installFakeBridge>;
const pushes = () => bridge.commands().filter((c) => c.cmd === 'update_settings');
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  bridge = installFakeBridge((cmd, args) => (cmd === 'update_settings' ? { ...args, user_id: 'u1' } : null));
  appSettings.set({ ...defaultSettings, user_id: 'u1', extra: {} });
});
afterEach(() => {
  bridge.uninstall();
  localStorage.clear();
});

describe('reading the synced tags', () => {
  it('keeps each well-formed tag and reference and drops the rest one by one', () => {
    const value = readSavedTags({
      saved_tags: {
        tags: [
          { id: 't1', label: '  Работа ', color: '#3b82f6' },
          { id: 't2', label: '   ', color: '#ef4444' },
          { id: 't3', label: 'Дом', color: '' },
          { id: '', label: 'x', color: '#fff' },
          'junk',
        ],
        message_tags: { m1: 't1', m2: '', m3: 7 },
      },
    });
    expect(value).toEqual({ tags: [{ id: 't1', label: 'Работа', color: '#3b82f6' }], messageTags: { m1: 't1' } });
    expect(readSavedTags({ saved_tags: { tags: {}, message_tags: [] } })).toEqual({ tags: [], messageTags: {} });
    expect(readSavedTags('not an object')).toEqual({ tags: [], messageTags: {} });
  });
});

describe('the tag store', () => {
  it('migrates a legacy record once: it becomes the synced value and the local key goes', async () => {
    localStorage.setItem(
      legacyTagsKey('u1'),
      JSON.stringify({ tags: [{ id: 'a', label: 'A', color: '#3b82f6' }, { id: 'b', label: 'B', color: '#ef4444' }], messageTags: { m: 'a' } }),
    );
    loadSavedTags('u1');
    await settle();
    expect(get(savedTags).tags.map((t) => t.id)).toEqual(['a', 'b']);
    expect(localStorage.getItem(legacyTagsKey('u1'))).toBeNull();
    const extra = pushes().at(-1)!.args.extra as { saved_tags: { v: number; message_tags: unknown } };
    expect(extra.saved_tags.v).toBe(1);
    expect(extra.saved_tags.message_tags).toEqual({ m: 'a' });
  });

  it('leaves the legacy record alone when the settings already hold tags', () => {
    appSettings.set({ ...defaultSettings, user_id: 'u1', extra: { saved_tags: { tags: [{ id: 's', label: 'S', color: '#000' }] } } });
    localStorage.setItem(legacyTagsKey('u1'), JSON.stringify({ tags: [{ id: 'a', label: 'A', color: '#fff' }] }));
    loadSavedTags('u1');
    expect(get(savedTags).tags.map((t) => t.id)).toEqual(['s']);
    expect(localStorage.getItem(legacyTagsKey('u1'))).not.toBeNull();
  });

  it('creates trimmed tags, refuses blank ones, and deleting a tag clears its references', async () => {
    loadSavedTags('u1');
    expect(createSavedTag('   ')).toBeNull();
    const work = createSavedTag('  Работа  ')!;
    expect(work).toMatchObject({ label: 'Работа', color: '#3b82f6' });
    setMessageTag('m1', work.id);
    setMessageTag('m2', work.id);
    setMessageTag('m2', null);
    expect(get(savedTags).messageTags).toEqual({ m1: work.id });
    deleteSavedTag(work.id);
    expect(get(savedTags)).toEqual({ tags: [], messageTags: {} });
    await settle();
    expect(readSavedTags(get(appSettings).extra)).toEqual({ tags: [], messageTags: {} });
  });

  it('follows settings from the server, but not those of another user', async () => {
    loadSavedTags('u1');
    await settle();
    const tags = { saved_tags: { tags: [{ id: 'n', label: 'Новый', color: '#22c55e' }] } };
    appSettings.set({ ...defaultSettings, user_id: 'u2', extra: tags });
    expect(get(savedTags).tags).toEqual([]);
    appSettings.set({ ...defaultSettings, user_id: 'u1', extra: tags });
    expect(get(savedTags).tags.map((t) => t.label)).toEqual(['Новый']);
  });
});
