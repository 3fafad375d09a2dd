// @vitest-environment jsdom
import { render, screen } from '@testing-library/svelte';
import { describe, expect, it } from 'vitest';
import { stubAnimations } from '../../testing/animations';
import ChatTypeSheet from './ChatTypeSheet.svelte';

describe('chat type sheet', () => {
  it.each([
    ['group', 'Тип группы', ['Частная группа', 'Публичная группа']],
    ['channel', 'Тип канала', ['Частный канал', 'Публичный канал']],
    [undefined, 'Тип группы', ['Частная группа', 'Публичная группа']],
  ])('names a %s in agreeing forms', (chatType, title, options) => {
    stubAnimations();
    render(ChatTypeSheet, { open: true, chatType, isPrivate: true, onpick: () => {}, onclose: () => {} });
    expect(screen.getByRole('dialog', { name: title })).toBeTruthy();
    expect(screen.getAllByRole('radio').map((r) => r.textContent?.replace(/\s+/g, ' ').trim())).toEqual([
      `${options[0]} Только по ссылке-приглашению`,
      `${options[1]} Можно найти в поиске`,
    ]);
  });
});
