#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, by name, and the
# text fonts' npm packages at the versions third_party/fonts pins.
# Skips what is already installed, so a warm machine costs a few dpkg queries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins qcoro-qt6-dev nlohmann-json3-dev libvorbis-dev sox espeak-ng vorbis-tools
  libgtest-dev libgmock-dev libbenchmark-dev libjemalloc-dev openssl
  libgl-dev libxkbcommon-dev
  fonts-noto-color-emoji xvfb xauth imagemagick iso-codes locales-all
  python3-fonttools python3-brotli
)
# Debian's npm only where the machine has no npm of its own.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The text fonts, from the lock file; again only when the lock file changed
# (npm ci empties node_modules, so the copy kept there marks a finished install).
fonts="$root/third_party/fonts"
if ! cmp -s "$fonts/package-lock.json" "$fonts/node_modules/.installed-lock.json"; then
  echo "setup: installing the font packages"
  (cd "$fonts" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$fonts/package-lock.json" "$fonts/node_modules/.installed-lock.json"
fi
