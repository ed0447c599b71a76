#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite: the normal build first, then
# the AddressSanitizer+UndefinedBehaviorSanitizer and ThreadSanitizer builds.
# KESTO_TEST_PRESETS overrides which builds run (e.g. "default").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

presets=${KESTO_TEST_PRESETS:-"default asan tsan"}
for preset in $presets; do
  echo "== $preset build =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
