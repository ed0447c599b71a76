#!/usr/bin/env bash
# Runs a command on an X display of its own, as a person's desktop has it: under the window
# manager KESTO_WINDOW_MANAGER names (none, openbox, xfwm4, mutter, kwin_x11), or in a
# headless Wayland session through XWayland (weston). The command's exit code is this one's.
set -euo pipefail

manager=${KESTO_WINDOW_MANAGER:-none}
screen="1600x1000"

wait_for_manager() {
  for _ in $(seq 300); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      return 0
    fi
    sleep 0.1
  done
  echo "the window manager $manager did not start" >&2
  return 1
}

if [[ ${1:-} == --inside ]]; then
  shift
  case $manager in
    none) "$@"; exit ;;
    openbox) openbox --sm-disable >/dev/null 2>&1 & ;;
    xfwm4) xfwm4 --compositor=off --sm-client-disable >/dev/null 2>&1 & ;;
    mutter) mutter --x11 --replace --sm-disable >/dev/null 2>&1 & ;;
    kwin_x11) kwin_x11 --replace >/dev/null 2>&1 & ;;
    *) echo "unknown window manager: $manager" >&2; exit 2 ;;
  esac
  manager_pid=$!
  trap 'kill $manager_pid 2>/dev/null || true' EXIT
  wait_for_manager
  status=0
  "$@" || status=$?
  exit $status
fi

if [[ $manager == weston ]]; then
  runtime=$(mktemp -d)
  trap 'kill $weston_pid 2>/dev/null || true; rm -rf "$runtime"' EXIT
  export XDG_RUNTIME_DIR=$runtime
  socket="kesto-$$"
  weston --backend=headless-backend.so --xwayland --socket="$socket" --width=${screen%x*} --height=${screen#*x} \
    --log="$runtime/weston.log" >/dev/null 2>&1 &
  weston_pid=$!
  display=""
  for _ in $(seq 100); do
    display=$(grep -o 'listening on display :[0-9]*' "$runtime/weston.log" 2>/dev/null | grep -o ':[0-9]*' | head -1 || true)
    [[ -n $display ]] && break
    sleep 0.1
  done
  if [[ -z $display ]]; then
    echo "weston did not start XWayland" >&2
    exit 1
  fi
  export DISPLAY=$display WAYLAND_DISPLAY=$socket
  wait_for_manager
  status=0
  "$@" || status=$?
  exit $status
fi

if [[ $manager == mutter || $manager == kwin_x11 || $manager == xfwm4 ]]; then
  # These managers want a session bus.
  exec xvfb-run -a -s "-screen 0 ${screen}x24" dbus-run-session -- bash "$0" --inside "$@"
fi
exec xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" --inside "$@"
