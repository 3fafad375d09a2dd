// @vitest-environment jsdom
import { get } from 'svelte/store';
import { afterEach, describe, expect, it } from 'vitest';
import { toasts } from '../platform';
import { installCallFacade } from './callFacade';
import { serializeCallSignal } from './callSignals';

let remove: () => void = () => undefined;
afterEach(() => remove());

describe('the call signal dispatch', () => {
  it('runs one call\'s signals in arrival order while another call goes its own way', async () => {
    const seen: string[] = [];
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    remove = installCallFacade({
      handleCallSignal: async (type, payload) => {
        const id = (payload as { call_id: string }).call_id;
        if (type === 'call.offer' && id === 'a') await held;
        seen.push(`${id}:${type}`);
      },
    });
    const first = serializeCallSignal('call.offer', { call_id: 'a' }, 'a');
    const second = serializeCallSignal('call.ice', { call_id: 'a' }, 'a');
    await serializeCallSignal('call.offer', { call_id: 'b' }, 'b');
    release();
    await Promise.all([first, second]);
    expect(seen).toEqual(['b:call.offer', 'a:call.offer', 'a:call.ice']);
  });

  it('a failed offer shows its toast and never stops the next signal of that call', async () => {
    const seen: string[] = [];
    remove = installCallFacade({
      handleCallSignal: async (type) => {
        if (type === 'call.offer') throw new Error('incoming_offer_missing_sdp callId=c');
        seen.push(type);
      },
    });
    await serializeCallSignal('call.offer', { call_id: 'c' }, 'c');
    await serializeCallSignal('call.end', { call_id: 'c' }, 'c');
    expect(get(toasts).at(-1)?.message).toBe('Не удалось обработать входящий звонок');
    expect(seen).toEqual(['call.end']);
  });
});
