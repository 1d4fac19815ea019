#!/usr/bin/env bash
# Runs the GUI tests that need a real X server with a window manager (window
# mapping, frames, painting during long work) on a private Xvfb display with
# openbox, and keeps their screenshots.
#
#     run_x11_tests.sh <app_tests binary> <artifact folder>
#
# Exits 77 (skipped) when Xvfb or openbox is not installed or cannot start
# on this machine (the log says why).
set -euo pipefail

tests=$1
artifacts=$2
filter=${QV_X11_FILTER:-'NestedDialogsTest.*:SaveProgressTest.*:*/WindowShotsTest.*'}

for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

scratch=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to 10 s for the file test [ $1 $2 ] to hold; else prints the log
# $3 and skips ($4 names the server): one that cannot start on this machine
# is no fault of the tests.
wait_or_skip() {
  for _ in $(seq 100); do
    [ "$1" "$2" ] && return 0
    sleep 0.1
  done
  cat "$3"
  echo "$4 did not start: skipped"
  exit 77
}

# A free display of our own: Xvfb picks the number and writes it to fd 3.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_or_skip -s "$scratch/display" "$scratch/xvfb.log" Xvfb
export DISPLAY=":$(head -n1 "$scratch/display")"

# The window manager and the tests get a home and XDG folders of their own.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No session bus, and an address that says so: without one the D-Bus library
# forks to launch a bus, and under the sanitizers a fork taken while another
# thread allocates can leave the forked child hung in the allocator's lock.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
openbox --startup "touch $scratch/wm-ready" >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
wait_or_skip -e "$scratch/wm-ready" "$scratch/openbox.log" openbox

mkdir -p "$artifacts"
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"
QT_QPA_PLATFORM=xcb QV_X11_ARTIFACTS="$artifacts" "$tests" --gtest_filter="$filter"
