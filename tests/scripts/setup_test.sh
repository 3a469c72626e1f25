#!/usr/bin/env bash
# scripts/setup.sh against stand-ins for apt-get, dpkg-query, sudo, sleep and
# cmake that write down how they were called:
# - another apt holding a lock is waited for (apt's own lock timeout is
#   given, and a lock that timeout does not cover is tried again), up to
#   FONEL_APT_LOCK_WAIT; any other failure of apt-get ends the script;
# - with nothing changed, a second run neither checks the packages nor
#   configures again: only the build runs. A changed package list, a new
#   build folder or an option the last configuration was not given brings
#   back what it needs.
# Usage: setup_test.sh SOURCE_DIR
set -uo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

mkdir -p "$work/bin" "$work/co/scripts"
cp "$src/scripts/setup.sh" "$work/co/scripts/setup.sh"
log="$work/log"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for p; do :; done
echo "dpkg-query $p" >>"$STUB_LOG"
if [ -f "$STUB_DIR/missing" ] && grep -Fxq -- "$p" "$STUB_DIR/missing"; then exit 1; fi
printf 'install ok installed'
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STUB_LOG"
n="$(cat "$STUB_DIR/locked" 2>/dev/null || echo 0)"
if [ "$n" != 0 ]; then
  [ "$n" = forever ] || echo $((n - 1)) >"$STUB_DIR/locked"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
if [ -f "$STUB_DIR/broken" ]; then
  echo "E: Unable to locate package nosuch" >&2
  exit 100
fi
exit 0
STUB
cat >"$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat >"$work/bin/sleep" <<'STUB'
#!/bin/sh
echo "sleep $*" >>"$STUB_LOG"
STUB
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
if [ "$1" = --build ]; then
  echo "cmake build" >>"$STUB_LOG"
  exit 0
fi
echo "cmake configure $*" >>"$STUB_LOG"
while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then
    mkdir -p "$2"
    touch "$2/build.ninja" "$2/CMakeCache.txt"
  fi
  shift
done
STUB
chmod +x "$work/bin/"*
export STUB_LOG="$log" STUB_DIR="$work" PATH="$work/bin:$PATH"

run() {
  : >"$log"
  (cd "$work/co" && FONEL_JOBS=1 scripts/setup.sh "$@") >"$work/out" 2>&1
}
count() { grep -c -- "$1" "$log"; }

# Another apt holds the package lists' lock twice, then lets go.
echo ccache >"$work/missing"
echo 2 >"$work/locked"
run build || fail "a lock held for a while: the script gave up: $(cat "$work/out")"
[ "$(count '^apt-get .* update')" = 3 ] || fail "update tried 3 times: $(grep -v ^dpkg-query "$log")"
[ "$(count '^apt-get .* install .*ccache')" = 1 ] || fail "ccache installed once: $(grep -v ^dpkg-query "$log")"
[ "$(count '^apt-get')" = "$(count '^apt-get -o DPkg::Lock::Timeout=3600 ')" ] ||
  fail "every apt-get waits for dpkg's lock: $(grep -v ^dpkg-query "$log")"
[ "$(count '^sleep')" = 2 ] || fail "waited between the tries: $(grep -v ^dpkg-query "$log")"
grep -q "Another apt is running" "$work/out" || fail "the wait is said: $(cat "$work/out")"

# A lock that stays past the wait, and any other failure, end the script.
rm -rf "$work/co/build"
echo forever >"$work/locked"
FONEL_APT_LOCK_WAIT=0 run build && fail "a lock held past the wait ends the script"
[ "$(count '^apt-get -o DPkg::Lock::Timeout=0 ')" = 1 ] || fail "no wait asked: one try: $(grep -v ^dpkg-query "$log")"
echo 0 >"$work/locked"
touch "$work/broken"
run build && fail "a failing apt-get ends the script"
[ "$(count '^apt-get')" = 1 ] || fail "a failure that is no lock is not tried again: $(grep -v ^dpkg-query "$log")"
[ "$(count '^cmake')" = 0 ] || fail "nothing built after a failed install: $(grep -v ^dpkg-query "$log")"
rm -f "$work/broken" "$work/missing"

# Nothing to do twice over.
rm -rf "$work/co/build"
run build || fail "first run: $(cat "$work/out")"
[ "$(count '^dpkg-query')" -gt 0 ] && [ "$(count '^cmake configure')" = 1 ] ||
  fail "a new build folder: packages checked and configured: $(grep -v ^dpkg-query "$log")"
run build || fail "second run: $(cat "$work/out")"
[ "$(count '^dpkg-query')" = 0 ] || fail "nothing changed: the packages are not checked again: $(grep -v ^dpkg-query "$log")"
[ "$(count '^cmake configure')" = 0 ] || fail "nothing changed: not configured again: $(grep -v ^dpkg-query "$log")"
[ "$(count '^cmake build')" = 1 ] || fail "the build runs: $(grep -v ^dpkg-query "$log")"

# A new option configures again; the options given before stay in effect.
run build -DFONEL_WERROR=ON || fail "$(cat "$work/out")"
[ "$(count '^cmake configure .*-DFONEL_WERROR=ON')" = 1 ] || fail "a new option configures: $(grep -v ^dpkg-query "$log")"
run build || fail "$(cat "$work/out")"
[ "$(count '^cmake configure')" = 0 ] || fail "fewer options: not configured again: $(grep -v ^dpkg-query "$log")"
run build -DFONEL_WERROR=OFF || fail "$(cat "$work/out")"
[ "$(count '^cmake configure .*-DFONEL_WERROR=OFF')" = 1 ] || fail "a changed option configures: $(grep -v ^dpkg-query "$log")"
[ "$(count '^dpkg-query')" = 0 ] || fail "options alone: the packages are not checked: $(grep -v ^dpkg-query "$log")"

# The package list changed: checked again (and the new package installed).
sed -i 's/^  python3-aiosmtpd dovecot-pop3d$/  python3-aiosmtpd dovecot-pop3d fonel-new-package/' \
  "$work/co/scripts/setup.sh"
grep -q fonel-new-package "$work/co/scripts/setup.sh" || fail "the test could not change the package list"
echo fonel-new-package >"$work/missing"
run build || fail "$(cat "$work/out")"
[ "$(count '^apt-get .* install .*fonel-new-package')" = 1 ] ||
  fail "a new package in the list is installed: $(grep -v ^dpkg-query "$log")"
rm -f "$work/missing"
run build || fail "$(cat "$work/out")"
[ "$(count '^dpkg-query')" = 0 ] || fail "after the new package: not checked again: $(grep -v ^dpkg-query "$log")"

# The build folder removed: checked and configured again.
rm -rf "$work/co/build"
run build || fail "$(cat "$work/out")"
[ "$(count '^dpkg-query')" -gt 0 ] && [ "$(count '^cmake configure')" = 1 ] ||
  fail "the build folder removed: checked and configured again: $(grep -v ^dpkg-query "$log")"

exit "$failed"
