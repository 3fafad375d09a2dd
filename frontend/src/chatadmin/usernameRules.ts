// Username checks of the chat forms: the edit form's full rule and the creation forms' length rule.
export type UsernameCheck = { readonly name: string } | { readonly problem: string };

/** The edit form: leading at signs dropped, 3 to 32 Latin letters, digits, "_" or ".". */
export function checkEditedUsername(input: string): UsernameCheck {
  const name = input.trim().replace(/^@+/, '');
  if (name === '') return { problem: 'Username не может быть пустым' };
  if (name.length < 3 || name.length > 32) return { problem: 'Username должен быть от 3 до 32 символов' };
  if (!/^[A-Za-z0-9_.]+$/.test(name)) return { problem: 'Username может содержать только буквы, цифры, _ и .' };
  return { name };
}

/** The creation forms: only a minimum length, the name taken as typed (trimmed). */
export function checkNewChatUsername(input: string): UsernameCheck {
  const name = input.trim();
  return name.length < 3 ? { problem: 'Username должен быть не короче 3 символов' } : { name };
}

/** check_chat_username answers true, or a record with `available`, for a free name. */
export const usernameFree = (answer: unknown) =>
  answer === true || (typeof answer === 'object' && answer !== null && (answer as { available?: unknown }).available === true);
