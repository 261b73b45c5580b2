#!/usr/bin/env bash
# velmora7 in a real window on a virtual X server: the window manager sees a
# 640x480 window titled "Velmora 7", and one key press ends the run with the
# greeting and exit code 0.
set -euo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/inner.sh" <<'INNER'
set -euo pipefail
exe=$1; work=$2
echo 0 | env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$exe" > "$work/out" 2> "$work/err" &
pid=$!
# A deadline rather than a count: a loaded machine may take seconds to map it.
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
  xwininfo -name "Velmora 7" > "$work/info" 2>/dev/null && break
  sleep 0.05
done
grep -q 'Width: 640' "$work/info" || { echo "window width wrong or no window"; cat "$work/info"; kill $pid; exit 1; }
grep -q 'Height: 480' "$work/info" || { echo "window height wrong"; cat "$work/info"; kill $pid; exit 1; }
# A real key through XTEST, with the pointer over the window so it has the focus.
xdotool mousemove 400 300
sleep 0.2
xdotool key space
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
if kill -0 $pid 2>/dev/null; then echo "still running 30 s after the key"; kill $pid; exit 1; fi
wait $pid && rc=0 || rc=$?
[ "$rc" -eq 0 ] || { echo "exit code $rc"; cat "$work/err"; exit 1; }
grep -q 'Velmora 7' "$work/out" || { echo "no greeting"; cat "$work/out"; exit 1; }
echo "window 640x480 \"Velmora 7\", ended by a key with exit code 0"
INNER
xvfb-run -a -s "-screen 0 800x600x24" bash "$work/inner.sh" "$exe" "$work"
