#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, skipping
# those already present. Shared by run.sh and test.sh.
set -euo pipefail

packages=(
  g++ cmake make ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev shared-mime-info hicolor-icon-theme adwaita-icon-theme
  fonts-dejavu-core fonts-dejavu-extra xdg-utils
  libfreeimage-dev libsdl2-mixer-dev
  dosfstools mtools ntfs-3g attr fdisk sleuthkit util-linux locales time
  imagemagick zip p7zip-full clang libclang-rt-dev lld clang-format
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
