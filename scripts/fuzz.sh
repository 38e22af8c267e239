#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every one of them for SECONDS (default 20), all at once, one process per target.
# Fails on any finding: a crash, a sanitizer report, a broken property, a leak, an input that
# takes more than 10 s, or a single allocation above 64 MB.
#
#   scripts/fuzz.sh          the smoke run of the test command (about a minute in all)
#   scripts/fuzz.sh 600      a longer run: ten minutes per target
#
# Each target starts from the committed seeds (fuzz/corpus/) and from what earlier runs in the
# same tree found (BUILD/fuzz-run/corpus/, kept between runs). A finding is saved as
# BUILD/fuzz-run/findings/<target>-crash-... and is replayed with BUILD/bin/qb3fdz_fuzz_<target> FILE.
# Environment: QB3FDZ_FUZZ_BUILD (the tree, default build/fuzz), QB3FDZ_FUZZ_JOBS (compile
# jobs, default 8), QB3FDZ_FUZZ_FRESH=1 (forget the corpus of earlier runs), QB3FDZ_FUZZ_ARGS
# (more libFuzzer flags for every target, e.g. "-use_value_profile=1"; later flags win).
set -uo pipefail
seconds=${1:-20}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QB3FDZ_FUZZ_BUILD:-$root/build/fuzz}
jobs=${QB3FDZ_FUZZ_JOBS:-8}

# target:seed corpus
targets=(scff_path:scff scff_fd:scff con:con con1:con1 fdz_load:fdz fdz_load_earlier:fdz trm:trm
         settings_list:settings_list table_import:table)

mkdir -p "$build"
echo "=== fuzz: build ($build)"
if ! CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQB3FDZ_BUILD_FUZZ=ON -DQB3FDZ_WITH_GUI=OFF -DQB3FDZ_BUILD_TESTS=OFF -DQB3FDZ_BUILD_BENCH=OFF \
      -DQB3FDZ_SANITIZE=ON >"$build/fuzz.configure.log" 2>&1; then
  cat "$build/fuzz.configure.log"; echo "=== fuzz: configure FAILED"; exit 1
fi
if ! cmake --build "$build" -j "$jobs" --target qb3fdz_fuzz >"$build/fuzz.build.log" 2>&1; then
  tail -n 60 "$build/fuzz.build.log"; echo "=== fuzz: build FAILED"; exit 1
fi

run=$build/fuzz-run
[ "${QB3FDZ_FUZZ_FRESH:-0}" = 1 ] && rm -rf "$run/corpus"
mkdir -p "$run/corpus" "$run/findings" "$run/logs"
echo "=== fuzz: ${#targets[@]} targets, ${seconds}s each, in parallel"
pids=()
for t in "${targets[@]}"; do
  name=${t%%:*}; seeds=$root/fuzz/corpus/${t##*:}
  mkdir -p "$run/corpus/$name"
  # The corpus of this tree comes first: new inputs are written there, never into the seeds.
  # The finding file names carry the target's name.
  "$build/bin/qb3fdz_fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb=64 -max_len=65536 -dict="$root/fuzz/qb3fdz.dict" -print_final_stats=1 \
    -artifact_prefix="$run/findings/$name-" ${QB3FDZ_FUZZ_ARGS:-} "$run/corpus/$name" "$seeds" \
    >"$run/logs/$name.log" 2>&1 &
  pids+=($!)
done

findings=0; total=0
for i in "${!targets[@]}"; do
  name=${targets[$i]%%:*}
  wait "${pids[$i]}"; rc=$?
  log=$run/logs/$name.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  corpus=$(find "$run/corpus/$name" -type f | wc -l)
  total=$((total + ${execs:-0}))
  if [ $rc -eq 0 ] && [ -n "$execs" ]; then
    printf '  %-18s ok       %10s executions (%s/s), corpus %s\n' "$name" "$execs" "${rate:-?}" "$corpus"
  else
    findings=$((findings + 1))
    printf '  %-18s FINDING  exit %s, %s executions\n' "$name" "$rc" "${execs:-?}"
    grep -E "ERROR|SUMMARY|property failed|Test unit written" "$log" | head -n 8 | sed 's/^/      /'
    # The first stack after the report.
    awk '/ERROR|property failed/ { on = 1 }
         on && /^ *#[0-9]+ / { print; if (++n == 12) exit; next }
         on && n > 0 { exit }' "$log" | sed 's/^/      /'
    echo "      log: $log"
  fi
done
echo "fuzz: ${#targets[@]} targets, $total executions, $findings with findings"
[ $findings -eq 0 ]
