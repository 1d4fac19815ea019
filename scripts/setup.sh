#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quick when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev
  qt6-image-formats-plugins qt6-qpa-plugins qt6-translations-l10n libgl-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libtiff-dev libgif-dev libjbig-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
  libssl-dev libexpat1-dev openssl
  clang libclang-rt-14-dev clang-format
  xvfb openbox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
