// Which Node.js scripts/install-deps.sh settles on, with stand-ins for the machine's node and Debian's package list.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';

const SCRIPT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/install-deps.sh');

function choice({ machineNode, debianCandidate }) {
  const bin = mkdtempSync(path.join(tmpdir(), 'node-choice-'));
  try {
    const stub = (name, text) => {
      writeFileSync(path.join(bin, name), `#!/bin/sh\n${text}\n`);
      chmodSync(path.join(bin, name), 0o755);
    };
    stub('node', `echo ${machineNode}`);
    stub('npm', 'echo 9.2.0');
    stub('apt-cache', `printf 'nodejs:\\n  Installed: (none)\\n  Candidate: ${debianCandidate}\\n'`);
    return execFileSync('bash', [SCRIPT, '--node-choice'], { env: { PATH: `${bin}:/usr/bin:/bin` }, encoding: 'utf8' }).trim();
  } finally {
    rmSync(bin, { recursive: true, force: true });
  }
}

describe('the Node.js the front-end tools run on', () => {
  const cases = [
    ["Debian 12's own 18.20 everywhere: the registry's", 'v18.20.4', '18.20.4+dfsg-1~deb12u3', 'registry'],
    ['an old machine node, a new enough Debian package', 'v18.20.4', '20.19.2+dfsg-1', 'debian'],
    ['a machine node of the 22 line', 'v22.12.0', '18.20.4+dfsg-1~deb12u3', 'machine'],
    ['a machine node of the 20 line', 'v20.19.0', '18.20.4+dfsg-1~deb12u3', 'machine'],
    ['20 before 20.19 is too old', 'v20.18.3', '18.20.4+dfsg-1~deb12u3', 'registry'],
    ['21 is outside what Vite accepts', 'v21.7.3', '1:18.20.4+dfsg-1', 'registry'],
    ['a later major line', 'v24.1.0', '', 'machine'],
  ];
  for (const [name, machineNode, debianCandidate, expected] of cases) {
    it(name, () => assert.equal(choice({ machineNode, debianCandidate }), expected));
  }
});
