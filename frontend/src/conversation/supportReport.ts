// What the support form checks and the logs a bug report carries.
import { recordOrEmpty } from '../core/model';

export type SupportMode = '' | 'bug' | 'user';

export type SupportRequest =
  | { readonly category: 'bug'; readonly description: string }
  | { readonly category: 'user'; readonly reportedUsername: string; readonly description: string };

export interface SupportProblem {
  readonly text: string;
  readonly key: string;
}

/** The request the form makes, or the problem shown instead. */
export function supportRequest(mode: SupportMode, description: string, username: string): SupportRequest | SupportProblem {
  const text = description.trim();
  if (mode === '') return { text: 'Выберите раздел обращения', key: 'support-mode' };
  if (text === '') return { text: 'Опишите проблему', key: 'support-description' };
  if (mode === 'bug') return { category: 'bug', description: text };
  const name = username.trim().replace(/^@+/, '');
  if (name === '') return { text: 'Укажите username пользователя', key: 'support-username' };
  return { category: 'user', reportedUsername: name, description: text };
}

function failureText(error: unknown): string {
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    const message = (error as { message: string }).message;
    if (message !== '') return message;
  }
  return typeof error === 'string' ? error : String(error);
}

/** The UI log, then the host's diagnostic files or why they could not be read. */
export async function collectLogs(uiLog: string, readDiagnostics: () => Promise<unknown>): Promise<string> {
  const parts = [`# UI log\n${uiLog === '' ? '(empty)' : uiLog}`];
  try {
    const answer = recordOrEmpty(await readDiagnostics());
    const files = Object.entries(recordOrEmpty(answer.files));
    const lines = [`# Diagnostic dir\n${String(answer.dir ?? '')}`];
    for (const [name, content] of files) lines.push(`# ${name}\n${typeof content === 'string' && content !== '' ? content : '(empty)'}`);
    parts.push(lines.join('\n'));
  } catch (error) {
    parts.push(`# Diagnostic files unavailable\n${failureText(error)}`);
  }
  return parts.join('\n\n');
}
