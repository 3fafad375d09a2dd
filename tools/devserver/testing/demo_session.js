// One demo-mode server for a test file, signed in as the demo account:
// fields url, token and control are set before the first test runs.
import { after, before } from 'node:test';
import { login } from './client.js';
import { startDevServer } from './start.js';

export function demoSession() {
  const session = {};
  let server;
  before(async () => {
    server = await startDevServer({ demo: true });
    const { tokens } = await login(server.url, 'demo', 'demo12345');
    Object.assign(session, { url: server.url, token: tokens.access_token, control: server.control });
  });
  after(() => server.stop());
  return session;
}
