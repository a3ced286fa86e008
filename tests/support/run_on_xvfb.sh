#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own (the server picks a free number, so runs at
# the same time never share one) with Qt's X11 platform. Exit 77 (skipped) where no Xvfb exists.
# With --window-manager first, openbox manages the display's windows (minimising needs one)
# before the command starts.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "no Xvfb here" >&2; exit 77; }
manager=0
if [ "${1:-}" = --window-manager ]; then
  shift
  manager=1
  command -v openbox >/dev/null && command -v xprop >/dev/null || { echo "no openbox or xprop here" >&2; exit 77; }
fi
folder="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$folder/display" 2>"$folder/log" &
server=$!
helpers=()
trap 'kill ${helpers[@]+"${helpers[@]}"} "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 200); do
  [ -s "$folder/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$folder/log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$folder/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$folder/display")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
if [ "$manager" = 1 ]; then
  # Its own configuration folder, so no user's settings and no autostart of a session's programs.
  XDG_CONFIG_HOME="$folder/config" openbox --sm-disable 2>"$folder/manager.log" &
  helpers+=($!)
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { cat "$folder/manager.log" >&2; exit 1; }
fi
"$@"
