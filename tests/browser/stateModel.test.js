// Two accounts in two browser pages act on their shared chats in a seeded random order; at every checkpoint, after
// switching chats and after a reload, each page shows what the server holds for its account.
import { after, before, describe, it } from 'node:test';
import { frame, startStack } from './harness.js';
import { signedInPage } from './chatSession.js';
import { checkpoint, openChat, runSequence, SEED, startRun, STEPS, twoSides } from './stateModel.js';

describe(`what each page shows stays what the server holds (seed ${SEED})`, () => {
  let stack;
  before(async () => {
    stack = await startStack();
  });
  after(() => stack?.stop());

  it(`${STEPS} actions of two accounts, checked every 20, after switching chats and after a reload`, async () => {
    const [a, b] = await twoSides(stack);
    a.page = (await signedInPage(stack, 'demo', 'demo12345')).page;
    b.page = (await signedInPage(stack, 'alice', 'alice12345')).page;
    const run = await startRun(a, b);

    await runSequence(run, [a, b]);

    for (const side of [a, b]) {
      await side.page.reload();
      await frame(side.page).waitFor();
      side.open = null;
      await openChat(side, run.chats.group);
    }
    await checkpoint(run, [a, b], 'after a reload');
  });
});
