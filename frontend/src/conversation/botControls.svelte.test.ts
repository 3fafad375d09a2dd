// @vitest-environment jsdom
// A chat with a bot: the start command until the user sent one, the keyboard the bot set, and one callback at
// a time.
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../../testing/fakeBridge';
import { resetChats } from '../core/chats';
import type { ChatMessage } from '../core/model';
import { BotControls, type BotHost } from './botControls.svelte';

let bridge: ReturnType<typeof installFakeBridge> | null = null;
let cleanup: (() => void) | null = null;
afterEach(() => {
  cleanup?.();
  bridge?.uninstall();
  resetChats();
});

function makeBots(over: Partial<BotHost> = {}, answer: (cmd: string) => unknown = () => null) {
  bridge = installFakeBridge(answer);
  let bots!: BotControls;
  cleanup = $effect.root(() => {
    bots = new BotControls({
      chatId: () => 'b1',
      peerIsBot: () => true,
      chatKnown: () => true,
      messages: () => [],
      currentUserId: () => 'me',
      canSend: () => true,
      sendText: async () => undefined,
      ...over,
    });
  });
  flushSync();
  return bots;
}

const sent = (text: string) => ({ id: 'm1', chat_id: 'b1', sender_id: 'me', text }) as ChatMessage;

describe('the start command', () => {
  it.each([
    { name: 'is offered before the user wrote to the bot', messages: [], applies: true },
    { name: 'is gone once the user sent it', messages: [sent('/start')], applies: false },
    { name: 'stays while the user only wrote other texts', messages: [sent('привет')], applies: true },
  ])('$name', ({ messages, applies }) => {
    expect(makeBots({ messages: () => messages }).startApplies).toBe(applies);
  });

  it('sends "start" once however often it is pressed', async () => {
    let finish!: () => void;
    const sendText = vi.fn(() => new Promise<void>((r) => (finish = r)));
    const bots = makeBots({ sendText });
    void bots.start();
    void bots.start();
    expect(bots.startBusy).toBe(true);
    finish();
    await vi.waitFor(() => expect(bots.startBusy).toBe(false));
    expect(sendText).toHaveBeenCalledTimes(1);
    expect(sendText).toHaveBeenCalledWith('start');
  });
});

describe('the reply keyboard', () => {
  it('shows what the bot set until it is hidden', async () => {
    const bots = makeBots({ messages: () => [sent('/start')] }, (cmd) =>
      cmd === 'get_bot_keyboard' ? { keyboard: [[{ text: 'Меню' }]] } : null,
    );
    await vi.waitFor(() => expect(bots.keyboardShown).toBe(true));
    expect(bridge!.calls.filter((c) => c.cmd === 'get_bot_keyboard').map((c) => c.args.chatId)).toEqual(['b1']);
    bots.hideKeyboard(true);
    expect(bots.keyboardShown).toBe(false);
    expect(bots.hasKeyboard).toBe(true);
  });
});

describe('inline buttons', () => {
  it('send one callback at a time and ignore empty data', async () => {
    const bots = makeBots();
    await Promise.all([bots.callback(' menu '), bots.callback('other'), bots.callback('  ')]);
    expect(bridge!.calls.filter((c) => c.cmd === 'send_bot_callback').map((c) => c.args.callbackData)).toEqual(['menu']);
  });
});
