#!/usr/bin/env bash
# A settings order executed through the settings window under a real X server: user A (3001)
# drafts order 2027-001, user B (3002) reviews it and root approves it with fdz; in the window
# 定值单 → 按定值单执行… lists it, Enter loads it, Ctrl+Shift+F5 and Enter apply it. The file is
# then byte-identical to the order's record, the history holds its version (origin "order 2027-001"), and the
# order is executed with that version's number and hash.
#
#   orders_through_x.sh HOST_PROGRAM SAMPLE.fdz
#
# The display is the first free one of $QB3FDZ_TEST_DISPLAYS (default "41 42 43 44 45").
# Exit 77 (skipped) when not root (the three users), when Xvfb, openbox, xdotool or xprop is
# missing or no display is free.
set -u
host=$1
sample=$2
[ "$(id -u)" = 0 ] || { echo "skipped: the three users of an order need root"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: setpriv is not installed"; exit 77; }
. "$(dirname "$0")/x_server.sh"
. "$(dirname "$0")/settings_window.sh"
fdz=$(dirname "$host")/fdz

# A team's folder that the second users reach, whatever folder the build sits in: the station,
# and fdz with the libraries of the build it loads.
team=$(mktemp -d /tmp/qb3fdz-orders-XXXXXX)
trap 'cleanup; rm -rf "$team"' EXIT
chmod 755 "$team"
mkdir "$team/tools" "$team/station"
cp "$fdz" "$team/tools/"
ldd "$fdz" | awk '/=> \// {print $3}' | while read -r lib; do
  case $lib in /lib/*|/usr/*) ;; *) cp "$lib" "$team/tools/" ;; esac
done
chmod -R a+rX "$team/tools"
station=$team/station
cp "$sample" "$station/station.fdz"
cp "${sample%.fdz}.scff" "$station/station.scff"
chown 0:3000 "$station" "$station/station.fdz" && chmod 2775 "$station" && chmod 664 "$station/station.fdz" ||
  fail "cannot make the team folder"

# The proposal: channel 1's step change set to 3.5.
"$fdz" export "$station/station.fdz" -o "$team/table.csv" >/dev/null || fail "fdz export failed"
sed -i -e 's/^\(AC,1,change,[^,]*,[^,]*,1,1,\)[^,]*/\13.5/' "$team/table.csv"
chmod 644 "$team/table.csv"

as_user() {
  uid=$1; shift
  (cd "$station" && HOME=$team LD_LIBRARY_PATH=$team/tools \
    setpriv --reuid="$uid" --regid="$uid" --groups=3000 "$team/tools/fdz" "$@")
}
as_user 3001 order new station.fdz --number 2027-001 --from "$team/table.csv" --reason "CT 600/5" \
  >"$work/draft.out" 2>&1 || fail "user A cannot draft: $(cat "$work/draft.out")"
as_user 3002 order review 2027-001 >"$work/review.out" 2>&1 || fail "user B cannot review: $(cat "$work/review.out")"
(cd "$station" && "$fdz" order approve 2027-001) >"$work/approve.out" 2>&1 || fail "root cannot approve"
cp "$station/station.fdz" "$work/before.fdz"
cp "$station/station.scff" "$work/before.scff"

show_window "$station/station.fdz" window

xdotool key alt+o e                  # 定值单 → 按定值单执行…
chooser=$(find_window 15 '^按定值单执行$')
[ -n "$chooser" ] || fail "the orders to execute were not listed"
sleep 0.3
xdotool key Return                   # 载入此定值单: the only approved order
sleep 0.5
cmp -s "$work/before.fdz" "$station/station.fdz" || fail "loading the order wrote the file"
xdotool key ctrl+shift+F5
wait_for 'text="您确认使当前设置的定值生效吗？"' "$work/window.out" || fail "not the apply question"
xdotool key Return
wait_for 'wParam=1' "$work/window.out" || fail "Enter did not apply"
for _ in $(seq 100); do kill -0 "$hostpid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$hostpid" 2>/dev/null && fail "the window stayed after applying"

"$fdz" import "$work/before.fdz" "$team/table.csv" >/dev/null || fail "cannot make the expected record"
cmp -s "$work/before.fdz" "$station/station.fdz" || fail "the file is not the order's record"
(cd "$station" && "$fdz" order list --format json) >"$work/list.out" 2>&1
grep -q '"state": "executed"' "$work/list.out" || fail "the order is not executed: $(cat "$work/list.out")"
version=$(sed -n 's/.*"version": \([0-9]*\), "version_hash": "\([0-9a-f]*\)".*/\1 \2/p' "$work/list.out")
[ -n "$version" ] || fail "the executed order names no version"
"$fdz" history "$station/station.fdz" >"$work/history.out" 2>&1
grep -q "^ *${version%% *} .*order 2027-001" "$work/history.out" || fail "version ${version%% *} is not the order's: $(cat "$work/history.out")"
"$fdz" history "$station/station.fdz" --verify --head "${version#* }" >"$work/verify.out" 2>&1 ||
  fail "the order's hash is not the history's: $(cat "$work/verify.out")"
(cd "$station" && "$fdz" order check station.fdz) >"$work/check.out" 2>&1 || fail "order check: $(cat "$work/check.out")"
echo "ok: executed through the window"
exit 0
