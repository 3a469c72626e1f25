#!/usr/bin/env bash
# Installs the Debian packages Fonel needs (when missing) and builds it.
# Usage: scripts/setup.sh [build-dir [cmake options...]]
# The packages are checked, and the build folder configured, only when
# something asks for it: the package list below changed, the system's
# packages changed, the build folder is new, or an option is given that the
# last configuration of that folder was not given. Otherwise only the build
# runs (which configures again by itself when a CMake file changed).
#   FONEL_APT_LOCK_WAIT=N  seconds to wait for another apt (default 3600)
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
  fusefat dosfstools exfat-fuse exfatprogs
)

BUILD_DIR="${1:-build}"
shift || true
# What this folder was last set up with (the folder goes, and they with it).
PACKAGES_STAMP="$BUILD_DIR/.fonel-packages"
CONFIGURED_STAMP="$BUILD_DIR/.fonel-configured"
DPKG_STATUS=/var/lib/dpkg/status

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
APT_LOCK_WAIT="${FONEL_APT_LOCK_WAIT:-3600}"

# apt-get, waiting while another apt holds one of its locks (a fresh
# machine often runs its daily apt just after boot) rather than giving up:
# dpkg's lock through apt's own timeout, the package lists' and the
# download cache's (which that timeout does not cover) by trying again.
apt_get() {
  local deadline=$((SECONDS + APT_LOCK_WAIT)) err told=""
  err="$(mktemp)"
  while :; do
    if $SUDO env DEBIAN_FRONTEND=noninteractive LC_ALL=C \
      apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" "$@" 2>"$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 0
    fi
    if ! grep -qE "Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock" "$err" ||
      [ "$SECONDS" -ge "$deadline" ]; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    if [ -z "$told" ]; then
      echo "Another apt is running; waiting for it to finish (up to ${APT_LOCK_WAIT} s)..." >&2
      told=1
    fi
    sleep 5
  done
}

# The package list as this script holds it, one a line.
wanted="$(printf '%s\n' "${PACKAGES[@]}")"
if [ ! -f "$PACKAGES_STAMP" ] || [ "$(cat "$PACKAGES_STAMP")" != "$wanted" ] ||
  [ "$DPKG_STATUS" -nt "$PACKAGES_STAMP" ]; then
  missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_get update -q
    apt_get install -y -q --no-install-recommends "${missing[@]}"
  fi
  mkdir -p "$BUILD_DIR"
  printf '%s\n' "$wanted" >"$PACKAGES_STAMP"
fi

LAUNCHER=()
# A rebuild on this machine (CI included) reuses earlier compiles, also from
# another clone: paths are hashed relative to the source folder.
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
CONFIGURE=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" "$@")
# Configured already with every option of this call: the options of the last
# configuration stay in the folder's cache.
configured() {
  [ -f "$BUILD_DIR/build.ninja" ] && [ -f "$BUILD_DIR/CMakeCache.txt" ] && [ -f "$CONFIGURED_STAMP" ] || return 1
  local a
  for a in "${CONFIGURE[@]}"; do grep -Fxq -- "$a" "$CONFIGURED_STAMP" || return 1; done
}
if ! configured; then
  rm -f "$CONFIGURED_STAMP"
  cmake -S . -B "$BUILD_DIR" "${CONFIGURE[@]}" >/dev/null
  printf '%s\n' "${CONFIGURE[@]}" >"$CONFIGURED_STAMP"
fi
cmake --build "$BUILD_DIR" -j "${FONEL_JOBS:-$(nproc)}" ${FONEL_TARGETS:+--target $FONEL_TARGETS}
