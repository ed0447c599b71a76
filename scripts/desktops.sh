#!/usr/bin/env bash
# Runs the display tests (or those the filter names) under each window manager installed
# here, and in a headless Wayland session through XWayland, then prints a table of
# manager × result. Needs the default build (test_display and talvo built).
#
#     bash scripts/desktops.sh ['OnDisplay.*']
set -uo pipefail
cd "$(dirname "$0")/.."

filter=${1:-*}
binary=build/default/tests/test_display
if [[ ! -x $binary ]]; then
  echo "build test_display first: cmake --build --preset default --target test_display talvo" >&2
  exit 2
fi

managers=(none)
for manager in openbox xfwm4 mutter kwin_x11 weston; do
  command -v "$manager" >/dev/null && managers+=("$manager")
done

results=()
for manager in "${managers[@]}"; do
  log=$(mktemp)
  started=$SECONDS
  KESTO_WINDOW_MANAGER=$manager bash tests/display/on-display.sh "$binary" --gtest_filter="$filter" >"$log" 2>&1
  status=$?
  passed=$(grep -c '^\[       OK \]' "$log")
  failed=$(grep -c '^\[  FAILED  \] [A-Za-z]*\.[A-Za-z]* (' "$log")
  results+=("$manager|$passed|$failed|$((SECONDS - started))|$(grep '^\[  FAILED  \] [A-Za-z]*\.[A-Za-z]* (' "$log" | sed 's/^\[  FAILED  \] //; s/ (.*//' | tr '\n' ' ')")
  echo "$manager: exit $status, log $log" >&2
done

echo
echo "| manager | passed | failed | seconds | failed tests |"
echo "|---|---|---|---|---|"
total_failed=0
for row in "${results[@]}"; do
  IFS='|' read -r manager passed failed seconds names <<<"$row"
  echo "| $manager | $passed | $failed | $seconds | ${names:-—} |"
  total_failed=$((total_failed + failed))
done
[[ $total_failed -eq 0 ]]
