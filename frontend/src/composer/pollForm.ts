// The poll creator's rules: limits, repeated answers and what "Создать" sends.
export const QUESTION_MAX = 240;
export const QUESTION_WARN = 220;
export const OPTION_MAX = 120;
export const OPTIONS_MIN = 2;
export const OPTIONS_MAX = 10;

export const POLL_DURATIONS = [
  { label: 'Без ограничения', seconds: 0 },
  { label: '1 час', seconds: 3600 },
  { label: '8 часов', seconds: 28800 },
  { label: '1 день', seconds: 86400 },
  { label: '1 неделя', seconds: 604800 },
] as const;

export interface PollDraft {
  readonly question: string;
  readonly options: readonly string[];
  readonly multiple: boolean;
  readonly durationSeconds: number;
}

export interface PollRequest {
  readonly question: string;
  readonly options: string[];
  readonly maxVotesPerUser: number;
  readonly durationSeconds: number;
}

const normalised = (option: string) => option.trim().toLocaleLowerCase('ru-RU');

/** Positions whose answer, ignoring case and surrounding spaces, is also written at another position. */
export function duplicatePositions(options: readonly string[]): Set<number> {
  const seen = new Map<string, number[]>();
  options.forEach((option, i) => {
    const key = normalised(option);
    if (key !== '') seen.set(key, [...(seen.get(key) ?? []), i]);
  });
  return new Set([...seen.values()].filter((at) => at.length > 1).flat());
}

export const cleanOptions = (options: readonly string[]) => options.map((o) => o.trim()).filter((o) => o !== '');

export const isPollValid = (draft: PollDraft) =>
  draft.question.trim() !== '' && cleanOptions(draft.options).length >= OPTIONS_MIN && duplicatePositions(draft.options).size === 0;

export function pollRequest(draft: PollDraft): PollRequest {
  const options = cleanOptions(draft.options);
  return {
    question: draft.question.trim(),
    options,
    maxVotesPerUser: draft.multiple ? options.length : 1,
    durationSeconds: draft.durationSeconds,
  };
}
