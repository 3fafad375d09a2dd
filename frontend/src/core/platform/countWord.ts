/** The Russian word for a count: "1 голос", "3 голоса", "5 голосов", "21 голос", "0 голосов". */
export function countWord(n: number, one: string, few: string, many: string): string {
  const last = Math.abs(Math.trunc(n)) % 100;
  if (last >= 11 && last <= 14) return many;
  if (last % 10 === 1) return one;
  return last % 10 >= 2 && last % 10 <= 4 ? few : many;
}

/** The forms of a noun after 1, 2 and 5. */
export type CountForms = readonly [one: string, few: string, many: string];

/** The count and its noun: "2 стикера". */
export const countText = (n: number, [one, few, many]: CountForms): string => `${n} ${countWord(n, one, few, many)}`;

const MEMBERS: CountForms = ['участник', 'участника', 'участников'];
const SUBSCRIBERS: CountForms = ['подписчик', 'подписчика', 'подписчиков'];

/** A chat's head count: a channel has subscribers, any other chat members. */
export const membersText = (n: number, channel = false): string => countText(n, channel ? SUBSCRIBERS : MEMBERS);
export const stickersText = (n: number): string => countText(n, ['стикер', 'стикера', 'стикеров']);
export const viewsText = (n: number): string => countText(n, ['просмотр', 'просмотра', 'просмотров']);
