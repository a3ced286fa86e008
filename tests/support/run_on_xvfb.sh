#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own (the server picks a free number, so runs at
# the same time never share one) with Qt's X11 platform. Exit 77 (skipped) where no Xvfb exists.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "no Xvfb here" >&2; exit 77; }
folder="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$folder/display" 2>"$folder/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 200); do
  [ -s "$folder/display" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$folder/log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$folder/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$folder/display")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
"$@"
