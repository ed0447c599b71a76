#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang-19, ASan+UBSan) and runs each for the
# given number of seconds (default 60), one at a time on one core, starting from a copy of
# its seeds in fuzz/corpus/<name>. Prints the executions per target; inputs that failed
# are kept in build/fuzz/findings/<target>/ and make the script fail.
#   bash scripts/fuzz.sh [seconds] [target...]     e.g.  bash scripts/fuzz.sh 300 fuzz_url
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=build/fuzz

cmake --preset fuzz >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
cmake --build --preset fuzz --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-"detect_leaks=1"}
symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH=$symbolizer
fi
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-"print_stacktrace=1:halt_on_error=1"}

failed=0
report=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=$build/corpus/$name
  findings=$build/findings/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -n fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  fi
  # No leak check after each input that allocates more than it frees: the targets keep an
  # application (and caches) across inputs, so nearly every input did, and the checks'
  # scans of the whole heap took some four fifths of the time. The sanitizer still checks
  # for leaks when the run ends.
  options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
    -detect_leaks=0 -artifact_prefix="$findings/")
  if [ -f "fuzz/dict/$name.dict" ]; then
    options+=(-dict="fuzz/dict/$name.dict")
  fi
  echo "== $target: $seconds s =="
  status=ok
  if ! "$build/fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    status="FAILED (see $log and $findings)"
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  units=$(ls "$corpus" | wc -l)
  report+=("$(printf '%-24s %12s executions %6s corpus files  %s' "$target" "${runs:-?}" "$units" "$status")")
done

echo
printf '%s\n' "${report[@]}"
exit $failed
