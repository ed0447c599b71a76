#!/usr/bin/env bash
# Sets up the machine, builds the program, and runs it until its window is closed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target talvo
exec build/release/src/talvo
