#!/usr/bin/env bash
# Runs the display tests (or those the regular expression names) under each window manager
# installed here and in a headless Wayland session through XWayland, each test on an X
# server of its own, and prints a table of manager × result. Needs the default build of
# test_display and talvo.
#
#     bash scripts/desktops.sh ['OnDisplay\.']
set -uo pipefail
cd "$(dirname "$0")/.."

filter=${1:-.}
if [[ ! -x build/default/tests/test_display ]]; then
  echo "build first: cmake --preset default && cmake --build --preset default --target test_display talvo" >&2
  exit 2
fi

managers=(none)
for manager in openbox xfwm4 mutter kwin_x11 weston; do
  command -v "$manager" >/dev/null && managers+=("$manager")
done

rows=()
any_failed=0
for manager in "${managers[@]}"; do
  log=$(mktemp --suffix=".$manager.log")
  started=$SECONDS
  KESTO_WINDOW_MANAGER=$manager ctest --test-dir build/default -L display -R "$filter" --output-on-failure >"$log" 2>&1
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
  names=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+[0-9]+ - //; s/ \(.*//' | tr '\n' ' ')
  [[ -z $summary ]] && { total="?"; failed="?"; names="no result (see $log)"; any_failed=1; }
  [[ $failed != 0 ]] && any_failed=1
  rows+=("| $manager | $((total - failed)) of $total | ${names:-—} | $((SECONDS - started)) |")
  echo "$manager done: $log" >&2
done

echo
echo "| manager | passed | failed tests | seconds |"
echo "|---|---|---|---|"
printf '%s\n' "${rows[@]}"
exit $any_failed
