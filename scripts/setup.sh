#!/usr/bin/env bash
# Installs the Debian packages Fonel needs (when missing) and builds it.
# Usage: scripts/setup.sh [build-dir [cmake options...]]
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  qt6-serialport-dev qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus
  libfluidsynth-dev librtmidi-dev fluid-soundfont-gm
  fontforge python3-fontforge fonts-ipafont-gothic
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format ccache
  xvfb xauth libxtst-dev libxdamage-dev
  desktop-file-utils libxml2-utils shared-mime-info
  python3-aiosmtpd dovecot-pop3d
  fusefat dosfstools
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR="${1:-build}"
shift || true
LAUNCHER=()
# A rebuild on this machine (CI included) reuses earlier compiles, also from
# another clone: paths are hashed relative to the source folder.
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "${FONEL_JOBS:-$(nproc)}" ${FONEL_TARGETS:+--target $FONEL_TARGETS}
