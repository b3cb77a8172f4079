#!/usr/bin/env bash
# scripts/test and scripts/run wait for another package installation that holds apt's or dpkg's
# lock, with a time limit and a message, instead of failing at once. apt-get is a stand-in here that
# answers as apt-get does while the lock is held: exit status 100 and "Could not get lock".
#   package-lock-wait.sh TOP
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$top/scripts/lib.sh"

# The stand-in: held for the first $HELD calls (all when HELD is "always"), then it succeeds; any
# other failure when FAIL is set.
cat >"$work/apt-get" <<'STAND_IN'
#!/usr/bin/env bash
calls=$(($(cat "$WORK/calls" 2>/dev/null || echo 0) + 1))
echo "$calls" >"$WORK/calls"
if [ -n "${FAIL:-}" ]; then echo "E: Unable to locate package nosuchpackage" >&2; exit 100; fi
if [ "$HELD" = always ] || [ "$calls" -le "$HELD" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
echo "installed $*"
STAND_IN
chmod +x "$work/apt-get"
export APT_GET="$work/apt-get" WORK="$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
run() { rm -f "$work/calls"; status=0; apt_get_when_free install -y x >"$work/out" 2>"$work/err" || status=$?; }

# Held twice, then free: it waits, says so once, and goes on.
HELD=2 LIVRIX_PACKAGE_LOCK_WAIT=30 run
[ "$status" -eq 0 ] || fail "held twice: status $status"
[ "$(cat "$work/calls")" -eq 3 ] || fail "held twice: $(cat "$work/calls") calls"
[ "$(grep -c 'Waiting for another package installation to end (at most 30 s)' "$work/err")" -eq 1 ] ||
    fail "held twice: $(cat "$work/err")"
grep -q 'installed install -y x' "$work/out" || fail "held twice: apt-get's output is lost"

# Held beyond the limit: it gives up with apt-get's status and says what to do.
HELD=always LIVRIX_PACKAGE_LOCK_WAIT=2 run
[ "$status" -eq 100 ] || fail "held: status $status"
grep -q 'still holds the lock after 2 s' "$work/err" || fail "held: $(cat "$work/err")"
grep -q 'It is held by process 4242' "$work/err" || fail "held: apt-get's reason is lost"

# Another failure is no lock: reported at once, nothing waited for.
HELD=0 FAIL=1 run
[ "$status" -eq 100 ] || fail "other failure: status $status"
[ "$(cat "$work/calls")" -eq 1 ] || fail "other failure: retried"
! grep -q 'Waiting' "$work/err" || fail "other failure: waited"
grep -q 'Unable to locate package' "$work/err" || fail "other failure: reason lost"
echo "package lock waits: ok"
