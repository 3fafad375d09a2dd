#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make run` need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libboost1.81-dev libcurl4-openssl-dev nlohmann-json3-dev libsqlite3-dev libssl-dev
  libsodium-dev libsecp256k1-dev libargon2-dev libcrypto++-dev libbrotli-dev libsecret-1-dev
  libxcb1-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-ewmh-dev
  libturbojpeg0-dev libstb-dev libfmt-dev python3-mnemonic
  libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth x11-utils xdotool sqlite3 procps
  wireguard-tools wireguard-go nftables iputils-ping pkexec libxml2-utils
)

missing=()
# The machine may carry its own Node.js build (with npm inside); Debian's is the fallback.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
