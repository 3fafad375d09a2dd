// A poll as its card draws it: options read defensively, vote shares, the footer words and the time left.
import { isRecord } from '../core/model';
import { countWord } from '../core/platform';

export interface PollOption {
  readonly id: string;
  readonly text: string;
  readonly votes: number;
  readonly mine: boolean;
  readonly winner: boolean;
}

export interface PollState {
  readonly question: string;
  readonly options: readonly PollOption[];
  readonly limit: number;
  readonly multiple: boolean;
  readonly closed: boolean;
  readonly total: number;
  readonly voters: number;
  readonly endsAt: string;
}

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

export function readPoll(value: unknown): PollState {
  const poll = isRecord(value) ? value : {};
  const options = (Array.isArray(poll.options) ? poll.options : []).flatMap((o): PollOption[] =>
    isRecord(o) && (typeof o.id === 'string' || typeof o.id === 'number')
      ? [{ id: String(o.id), text: typeof o.text === 'string' ? o.text : '', votes: count(o.votes), mine: o.mine === true, winner: o.winner === true }]
      : [],
  );
  const limit = Math.max(1, Math.floor(count(poll.max_votes_per_user)) || 1);
  const total = typeof poll.total_votes === 'number' ? count(poll.total_votes) : options.reduce((sum, o) => sum + o.votes, 0);
  return {
    question: typeof poll.question === 'string' ? poll.question : '',
    options,
    limit,
    multiple: limit > 1,
    closed: poll.closed === true,
    total,
    voters: count(poll.total_voters),
    endsAt: typeof poll.ends_at === 'string' ? poll.ends_at : '',
  };
}

/** Each share rounded on its own, halves up; they need not add up to 100. */
export const pollPercent = (votes: number, total: number) => (total <= 0 ? 0 : Math.floor((votes / total) * 100 + 0.5));

export const votesWord = (n: number) => countWord(n, 'голос', 'голоса', 'голосов');

export function remainingText(endsAt: string, closed: boolean, now: number): string {
  if (endsAt === '') return '';
  const end = Date.parse(endsAt);
  if (!Number.isFinite(end)) return '';
  if (closed || end <= now) return 'Опрос завершён';
  const minutes = Math.ceil((end - now) / 60000);
  if (minutes < 60) return `Осталось ${minutes} мин`;
  const hours = Math.ceil(minutes / 60);
  if (hours < 48) return `Осталось ${hours} ч`;
  return `Осталось ${Math.ceil(hours / 24)} д`;
}

/** The selection after a tap in a multiple-choice poll: a toggle, adding only below the limit. */
export function toggleChoice(selection: readonly string[], id: string, limit: number): string[] {
  if (selection.includes(id)) return selection.filter((s) => s !== id);
  return selection.length < limit ? [...selection, id] : [...selection];
}
