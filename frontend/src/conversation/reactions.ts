// A message's reactions as the bubble shows them; entries that are not reactions are left out.
import { isRecord } from '../core/model';

export interface MessageReaction {
  readonly emoji: string;
  readonly count: number;
  readonly mine: boolean;
}

export function readReactions(value: unknown): MessageReaction[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((r) =>
    isRecord(r) && typeof r.emoji === 'string' && r.emoji !== ''
      ? [{ emoji: r.emoji, count: typeof r.count === 'number' ? r.count : 1, mine: r.mine === true }]
      : [],
  );
}
