#!/usr/bin/env bash
# Sets up and runs the whole test suite: both editions, the core under the sanitizers, and a
# bounded fuzzing run of every reader.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" || exit 1
mkdir -p "$root/build"
jobs=${QB3FDZ_JOBS:-$(nproc 2>/dev/null || echo 2)}   # QB3FDZ_JOBS: fewer, where several builds share a machine
export QT_QPA_PLATFORM=offscreen

passed=0; failed=0; status=0
run_tree() {  # name dir [cmake options...]
  local name=$1 dir=$2; shift 2
  echo "=== $name: build"
  if ! "$root/scripts/build.sh" "$dir" -DQB3FDZ_BUILD_BENCH=OFF "$@" >"$dir.build.log" 2>&1; then
    tail -n 60 "$dir.build.log"; echo "=== $name: build FAILED"; status=1; return
  fi
  echo "=== $name: test"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 >"$dir.test.log" 2>&1
  local rc=$?
  grep -E "tests passed|\*\*\*(Failed|Timeout|Exception)|^\s+[0-9]+ - " "$dir.test.log" | tail -n 40
  local line total fails
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$dir.test.log" | tail -n 1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  if [ -z "$line" ]; then tail -n 30 "$dir.test.log"; status=1; return; fi
  passed=$((passed + total - fails)); failed=$((failed + fails))
  if [ $rc -ne 0 ]; then
    status=1
    echo "--- output of the failing tests ($dir.test.log):"
    grep -E -B2 -A25 "^\[  FAILED  \]|Failure|ERROR: AddressSanitizer|runtime error" "$dir.test.log" | head -n 120
  fi
}

run_tree "current edition" "$root/build/test-current"
run_tree "earlier edition" "$root/build/test-earlier" -DQB3FDZ_EARLIER_EDITION=ON
run_tree "core under AddressSanitizer and UBSan" "$root/build/test-sanitize" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB3FDZ_SANITIZE=ON -DQB3FDZ_WITH_GUI=OFF

# Every fuzz target for a bounded time under the sanitizers; any finding fails the run.
echo "=== fuzz smoke"
QB3FDZ_FUZZ_BUILD="$root/build/test-fuzz" QB3FDZ_FUZZ_JOBS="$jobs" "$root/scripts/fuzz.sh" 20 \
  >"$root/build/test-fuzz.log" 2>&1
fuzz_rc=$?
grep -E "^  |^fuzz:|FAILED" "$root/build/test-fuzz.log" | tail -n 40
fuzz_line=$(grep -E "^fuzz: [0-9]+ targets" "$root/build/test-fuzz.log" | tail -n 1)
if [ -n "$fuzz_line" ]; then
  targets=$(sed -E 's/^fuzz: ([0-9]+) targets.*/\1/' <<<"$fuzz_line")
  findings=$(sed -E 's/.* ([0-9]+) with findings.*/\1/' <<<"$fuzz_line")
  passed=$((passed + targets - findings)); failed=$((failed + findings))
else
  tail -n 40 "$root/build/test-fuzz.log"; failed=$((failed + 1))
fi
[ $fuzz_rc -eq 0 ] || status=1

echo "qb3fdz: $passed passed, $failed failed"
exit $status
