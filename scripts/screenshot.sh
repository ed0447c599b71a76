#!/usr/bin/env bash
# Runs the program under a virtual X server for the given seconds (15 unless said) and
# saves a PNG of the whole screen (screenshot.png unless said): what a person would see,
# on a machine without a display. With "example" as the third argument, the program is the
# example's build showing the example front end (scripts/example.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-15}"
file="$(realpath -m "${2:-screenshot.png}")"

bash scripts/setup.sh
if [[ ${3:-} == example ]]; then
  cmake --preset example >/dev/null
  cmake --build --preset example --target talvo
  program="bash scripts/example.sh --built"
else
  cmake --preset release >/dev/null
  cmake --build --preset release --target talvo
  program=build/release/src/talvo
fi

# The program ends as on a closed window when it is told to terminate.
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  $3 &
  program=$!
  sleep "$1"
  import -window root "$2"
  kill -TERM "$program"
  wait "$program"
' screenshot "$seconds" "$file" "$program"
echo "$file"
