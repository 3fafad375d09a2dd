#!/usr/bin/env bash
# Runs the host suite (ctest) with HOME at a scratch home that holds what a user of the application keeps: an older
# installer and a download part in the updates folder, a media file and a part in the media cache, a stale
# temporary file beside the data key. XDG_* are unset, so every per-user folder falls back to that home. The suite
# must leave the application's folders there as it found them: a test runs its host on folders of its own, never on
# those of the person running it. Fails when the suite fails or when any file there was added, removed or changed.
#   scripts/host-tests-in-scratch-home.sh BUILD [CTEST ARGS...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
home=$(mktemp -d -t korvallin-scratch-home.XXXXXX)
trap 'rm -rf "$home"' EXIT

app=com.korvallin.app
# Part names carry the id of the process writing them; no process has this one (ids have at most seven digits).
dead=999999999
plant() {
  mkdir -p "$(dirname "$1")"
  printf '%s\n' "$2" >"$1"
  # Older than any age a sweep waits for.
  touch -d '3 days ago' "$1"
}
plant "$home/.cache/$app/updates/korvallin-update-0.0.1.run" "an installer of an older version"
plant "$home/.cache/$app/updates/.korvallin-update-0.0.2.run.$dead-1.part" "a download killed part-way"
plant "$home/.local/share/$app/media_cache/0123456789abcdef.jpg" "a cached photo"
plant "$home/.local/share/$app/media_cache/.0123456789abcdef.jpg.$dead-1.part" "a media download killed part-way"
plant "$home/.config/$app/.data-protection.key.tmp-AbC123" "a temporary file of a write that was killed"

# Path, size, mode, modification time and checksum of every file under the application's folders.
listing() {
  (cd "$home" && find . -path "*/$app/*" -type f -printf '%p %s %m %T@\n' | sort &&
    find . -path "*/$app/*" -type f -print0 | sort -z | xargs -0 -r sha256sum)
}
before=$(listing)

status=0
(
  cd "$build"
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR XDG_DOWNLOAD_DIR
  HOME=$home ctest "$@"
) || status=$?

if ! changes=$(diff <(printf '%s\n' "$before") <(listing)); then
  echo "The host suite changed files in the home of the person running it ($home):" >&2
  printf '%s\n' "$changes" >&2
  exit 1
fi
exit "$status"
