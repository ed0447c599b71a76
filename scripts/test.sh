#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite: the normal build (unit,
# integration, end-to-end and display tests), then the AddressSanitizer+UndefinedBehaviorSanitizer
# and ThreadSanitizer builds (unit and integration tests). KESTO_TEST_PRESETS names the
# builds to run instead, e.g. "default" for the normal build alone. Each stage's time is
# printed.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
bash scripts/setup.sh
echo "== set-up in $((SECONDS - started)) s =="

presets=${KESTO_TEST_PRESETS:-"default asan tsan"}
# The display tests run under a window manager (tests/display/on-display.sh names the others).
export KESTO_WINDOW_MANAGER=${KESTO_WINDOW_MANAGER:-openbox}
for preset in $presets; do
  echo "== $preset build =="
  stage=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  built=$SECONDS
  ctest --preset "$preset"
  echo "== $preset: built in $((built - stage)) s, tested in $((SECONDS - built)) s =="
done
echo "== all in $((SECONDS - started)) s =="
