import { describe, expect, it } from 'vitest';
import { collectLogs, supportRequest } from './supportReport';

describe('support form', () => {
  it.each([
    ['', 'x', '', 'support-mode'],
    ['bug', '   ', '', 'support-description'],
    ['user', 'spam', ' @@ ', 'support-username'],
  ] as const)('mode "%s" with "%s" stops at %s', (mode, text, name, key) => expect(supportRequest(mode, text, name)).toMatchObject({ key }));

  it('builds the requests with trimmed fields', () => {
    expect(supportRequest('bug', ' crash ', '')).toEqual({ category: 'bug', description: 'crash' });
    expect(supportRequest('user', ' spam ', ' @@bob ')).toEqual({ category: 'user', reportedUsername: 'bob', description: 'spam' });
  });

  it('assembles the logs, and says why the host files are missing', async () => {
    const ok = await collectLogs('line 1', async () => ({ dir: '/logs', files: { 'app.log': 'started', 'calls.log': '' } }));
    expect(ok).toBe('# UI log\nline 1\n\n# Diagnostic dir\n/logs\n# app.log\nstarted\n# calls.log\n(empty)');
    const web = await collectLogs('', async () => Promise.reject(new Error('no host')));
    expect(web).toBe('# UI log\n(empty)\n\n# Diagnostic files unavailable\nno host');
  });
});
