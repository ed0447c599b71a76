#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite in the normal build (unit,
# integration and end-to-end tests). KESTO_TEST_PRESETS names the builds to run instead:
# "default asan tsan" adds the AddressSanitizer+UndefinedBehaviorSanitizer and
# ThreadSanitizer builds (unit and integration tests).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=${KESTO_TEST_PRESETS:-"default"}
for preset in $presets; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
