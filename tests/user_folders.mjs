// The environment of a headless runner a Node test starts: every per-user folder it finds through the environment
// (config, data, cache, runtime, downloads, and the home each falls back to) under `dir`, and no Secret Service, so
// the runner never sweeps or writes the files of the person running the suite. The twin of user_folders.sh.
import { mkdirSync } from 'node:fs';
import path from 'node:path';

export function scratchUserFolders(dir) {
  const env = {
    HOME: path.join(dir, 'home'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_DATA_HOME: path.join(dir, 'data-home'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_RUNTIME_DIR: path.join(dir, 'run'),
    XDG_DOWNLOAD_DIR: path.join(dir, 'downloads'),
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(dir, 'no-bus')}`,
  };
  mkdirSync(env.HOME, { recursive: true });
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  return env;
}
