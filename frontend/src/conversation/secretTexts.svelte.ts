// The plain texts of a secret chat's messages as this device knows them: decrypted as they come, or as written here.
import { untrack } from 'svelte';
import { decryptSecretText } from '../core/secret';
import { decryptionPass, type PassInputs } from './secretChat';

export class SecretTexts {
  plain = $state<ReadonlyMap<string, string>>(new Map());
  #run = 0;

  /** `passKey` changes whenever the chat, its status or a message does: the pass runs again; a stale answer is
   * dropped. */
  constructor(passKey: () => string, inputs: () => Omit<PassInputs, 'known'>) {
    $effect(() => {
      if (!passKey()) return;
      const run = ++this.#run;
      const input = { ...inputs(), known: untrack(() => this.plain) };
      void decryptionPass(input, decryptSecretText).then((next) => {
        if (next && run === this.#run) this.plain = new Map([...untrack(() => this.plain), ...next]);
      });
    });
  }

  remember(messageId: string, text: string): void {
    this.plain = new Map(this.plain).set(messageId, text);
  }
}
