// The Russian forms that name a group or a channel in the administration screens' texts.
export interface ChatWords {
  /** "Тип группы", "Настройки канала". */
  readonly of: string;
  /** "Покинуть группу", "В канал можно попасть…". */
  readonly object: string;
  /** The type row's value and the type sheet's options, agreeing with the noun. */
  readonly privateType: string;
  readonly publicType: string;
  /** "Публичную группу можно найти в поиске." */
  readonly publicHint: string;
}

const GROUP: ChatWords = {
  of: 'группы',
  object: 'группу',
  privateType: 'Частная',
  publicType: 'Публичная',
  publicHint: 'Публичную группу можно найти в поиске.',
};

const CHANNEL: ChatWords = {
  of: 'канала',
  object: 'канал',
  privateType: 'Частный',
  publicType: 'Публичный',
  publicHint: 'Публичный канал можно найти в поиске.',
};

/** Anything but a channel (also a chat not loaded yet) reads as a group. */
export const chatWords = (chatType: unknown): ChatWords => (chatType === 'channel' ? CHANNEL : GROUP);

/** The owner's way out of a group or channel: it goes for everyone. */
export const deleteAndLeaveLabel = (chatType: unknown) => `Удалить и покинуть ${chatWords(chatType).object}`;

export const typeNoun = (chatType: unknown) => (chatType === 'channel' ? 'канал' : 'группа');
