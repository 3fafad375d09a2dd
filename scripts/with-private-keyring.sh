#!/usr/bin/env bash
# Runs a command on a private session bus with its own unlocked gnome-keyring, in a throwaway
# home, so tests use a real Secret Service without touching the developer's keyring.
#   scripts/with-private-keyring.sh COMMAND [ARGS...]
set -euo pipefail
home=$(mktemp -d -t korvallin-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# The daemon leaves with the bus when dbus-run-session ends.
dbus-run-session -- bash -c 'printf %s test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' \
  keyring "$@" 2> >(grep -v "Failed to set fd limit" >&2)
