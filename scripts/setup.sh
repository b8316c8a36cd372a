#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, by name.
# Skips what is already installed, so a warm machine costs a few dpkg queries.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins qcoro-qt6-dev nlohmann-json3-dev libvorbis-dev sox
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl-dev libxkbcommon-dev
  fonts-noto-color-emoji xvfb xauth iso-codes locales-all
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
