#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite: the normal build (unit,
# integration and end-to-end tests), then the AddressSanitizer+UndefinedBehaviorSanitizer
# and ThreadSanitizer builds (unit and integration tests). KESTO_TEST_PRESETS names the
# builds to run instead, e.g. "default" for the normal build alone.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=${KESTO_TEST_PRESETS:-"default asan tsan"}
# The display tests run under a window manager (tests/display/on-display.sh names the others).
export KESTO_WINDOW_MANAGER=${KESTO_WINDOW_MANAGER:-openbox}
for preset in $presets; do
  echo "== $preset build =="
  started=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  built=$SECONDS
  ctest --preset "$preset"
  echo "== $preset: built in $((built - started)) s, tested in $((SECONDS - built)) s =="
done
