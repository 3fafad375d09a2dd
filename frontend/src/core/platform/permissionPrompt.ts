// The in-app explanation shown before a system permission request; the shell's dialog renders it.
import { get, writable } from 'svelte/store';

export interface PermissionPromptState {
  readonly open: boolean;
  readonly message: string;
  readonly resolve: ((answer: boolean) => void) | null;
}

const CLOSED: PermissionPromptState = { open: false, message: '', resolve: null };

export const permissionPrompt = writable<PermissionPromptState>(CLOSED);

/** Shows the explanation; answers the user's choice. A prompt still open is answered "no" first. */
export function askPermissionPrompt(message: string): Promise<boolean> {
  get(permissionPrompt).resolve?.(false);
  return new Promise((resolve) => permissionPrompt.set({ open: true, message, resolve }));
}

export function answerPermissionPrompt(answer: boolean): void {
  const { resolve } = get(permissionPrompt);
  permissionPrompt.set(CLOSED);
  resolve?.(answer);
}
