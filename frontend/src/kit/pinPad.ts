// What a key, an erase or a paste does to the digits of a code pad.

export interface PinState {
  readonly digits: string;
  readonly error: string;
}

export interface PinStep {
  readonly state: PinState;
  /** The whole code when this step filled the last place. */
  readonly complete?: string;
}

export function pressDigit(state: PinState, digit: string, length: number): PinStep {
  if (!/^[0-9]$/.test(digit) || state.digits.length >= length) return { state };
  const digits = state.digits + digit;
  return digits.length === length ? { state: { digits, error: '' }, complete: digits } : { state: { digits, error: '' } };
}

export function eraseDigit(state: PinState): PinState {
  return state.digits === '' ? state : { ...state, digits: state.digits.slice(0, -1) };
}

export function pasteDigits(state: PinState, text: string, length: number): PinStep {
  const found = text.replace(/[^0-9]/g, '');
  if (found === '') return { state: { ...state, error: 'В буфере нет цифр' } };
  const digits = found.slice(0, length);
  return digits.length === length ? { state: { digits, error: '' }, complete: digits } : { state: { digits, error: '' } };
}
