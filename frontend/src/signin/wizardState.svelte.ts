// The sign-in wizard's one state, shared by its steps: every way forward or back goes through these moves,
// so the code page is only ever shown with the password and the server's challenge it needs.
import type { Theme } from '../core/settings';

export type WizardStepName = 'welcome' | 'username' | 'password' | 'profile' | 'login';

const BACK: Readonly<Record<WizardStepName, WizardStepName>> = {
  welcome: 'welcome',
  username: 'welcome',
  password: 'username',
  profile: 'password',
  login: 'welcome',
};

export class WizardState {
  step = $state<WizardStepName>('welcome');
  theme = $state<Theme>('light');
  username = $state('');
  password = $state('');
  firstName = $state('');
  lastName = $state('');
  avatarUrl = $state('');
  consent = $state(false);
  busy = $state(false);
  usernameError = $state('');
  loginError = $state('');
  /** The second-factor challenge of the password just sent; the code page shows while it is set. */
  challenge = $state('');

  constructor(theme: Theme) {
    this.theme = theme;
  }

  get codeStep(): boolean {
    return this.step === 'login' && this.challenge !== '' && this.password !== '';
  }

  private clearErrors(): void {
    this.usernameError = '';
    this.loginError = '';
  }

  startRegister(): void {
    this.clearErrors();
    this.challenge = '';
    this.consent = false;
    this.step = 'username';
  }

  startLogin(): void {
    this.clearErrors();
    this.challenge = '';
    this.password = '';
    this.step = 'login';
  }

  askCode(challenge: string): void {
    this.challenge = challenge;
  }

  /** Leaves the code page for the password form; the password must be sent again for a new challenge. */
  leaveCode(): void {
    this.challenge = '';
  }

  back(): void {
    this.clearErrors();
    if (this.codeStep) {
      this.leaveCode();
      return;
    }
    this.challenge = '';
    this.step = BACK[this.step];
  }

  goTo(step: WizardStepName): void {
    this.clearErrors();
    this.step = step;
  }
}
