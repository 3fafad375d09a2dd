import { describe, expect, it } from 'vitest';
import { WizardState } from './wizardState.svelte';

/** A wizard on the code page: password sent, challenge answered. */
function onCodePage(): WizardState {
  const w = new WizardState('light');
  w.startLogin();
  w.username = 'secure';
  w.password = 'secure12345';
  w.askCode('challenge-1');
  return w;
}

describe('sign-in wizard state', () => {
  it('shows the code page only with the password and the challenge it needs', () => {
    const w = onCodePage();
    expect(w.codeStep).toBe(true);
    w.password = '';
    expect(w.codeStep).toBe(false);
  });

  it.each([
    ['back from the code page', (w: WizardState) => w.back(), 'login'],
    ['the code page left by its own button', (w: WizardState) => w.leaveCode(), 'login'],
    ['back to the welcome page and in again', (w: WizardState) => { w.back(); w.back(); w.startLogin(); }, 'login'],
    ['over to registration', (w: WizardState) => w.startRegister(), 'username'],
  ])('%s never lands on a code page without its challenge', (_n, move, step) => {
    const w = onCodePage();
    move(w);
    expect(w.step).toBe(step);
    expect(w.codeStep).toBe(false);
    expect(w.challenge).toBe('');
  });

  it('a new sign-in asks for the password again', () => {
    const w = onCodePage();
    w.back();
    w.back();
    w.startLogin();
    expect(w.password).toBe('');
  });
});
