#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite: the normal build (unit,
# integration and end-to-end tests), then the AddressSanitizer+UndefinedBehaviorSanitizer
# build (unit and integration tests). KESTO_TEST_PRESETS overrides which builds run, e.g.
# "default asan tsan" adds the ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=${KESTO_TEST_PRESETS:-"default asan"}
for preset in $presets; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
