#!/usr/bin/env bash
# Serves the example front end (examples/front-end) on http://localhost:3000/ and runs the
# development variant of the program against it, until its window is closed (or Ctrl+C).
# The build is the example's own: the development variant with the window controls that the
# example's buttons use granted besides the application's capability.
# Sets up the machine and builds first, unless the first argument is --built.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} != --built ]]; then
  bash scripts/setup.sh
  cmake --preset example >/dev/null
  cmake --build --preset example --target talvo
fi

# Loopback only: the development server is for this machine's program.
python3 scripts/serve_directory.py 3000 examples/front-end >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  if ! kill -0 "$server" 2>/dev/null; then
    echo "the example front end could not be served on port 3000 (is it in use?)" >&2
    exit 1
  fi
  (exec 3<>/dev/tcp/127.0.0.1/3000) 2>/dev/null && break
  sleep 0.1
done

# The program runs in the background so that this script can pass on the signals that
# end it (a signal to a script waiting for a foreground command would wait with it).
build/example/src/talvo &
program=$!
for signal in INT TERM HUP; do
  trap "kill -$signal $program 2>/dev/null || true" "$signal"
done
# A trapped signal ends a wait early; the wait that returns once the program has ended
# gives its exit code.
set +e
while :; do
  wait "$program"
  status=$?
  kill -0 "$program" 2>/dev/null || break
done
exit "$status"
