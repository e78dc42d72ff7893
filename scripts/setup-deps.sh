#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: packages already present are skipped; apt runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6sql6-sqlite libsqlite3-dev libfontconfig-dev qt6-webengine-dev qt6-tools-dev qt6-tools-dev-tools
  libgl-dev libxkbcommon-dev libxcb1-dev
  zlib1g-dev libssl-dev
  libdcmtk-dev dcmtk dicom3tools
  libqpdf-dev qpdf poppler-utils
  libpoppler-glib-dev libcairo2-dev
  fonts-urw-base35 fonts-dejavu-core
  xvfb xauth
  python3 pkexec
  qt6-image-formats-plugins qt6-translations-l10n libicu-dev
  libvtk9-dev
  libsecret-1-dev gnome-keyring dbus-daemon
  libarchive-dev desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
