#!/usr/bin/env bash
# The generated module in two other players: xmp and libopenmpt load it as a
# 10-channel module of 24 orders, and libopenmpt, which counts 50 ticks per
# second and plays on past F00, finds it about three and a quarter minutes
# long (so no command there makes the song repeat or skip).
set -euo pipefail
mod=$1
xmp=$(xmp --load-only -v "$mod" 2>&1) || { echo "xmp could not load it"; echo "$xmp"; exit 1; }
grep -q 'Channels *: 10 ' <<<"$xmp" || { echo "xmp: not 10 channels"; echo "$xmp"; exit 1; }
grep -q 'Module length: 24 ' <<<"$xmp" || { echo "xmp: not 24 orders"; echo "$xmp"; exit 1; }
info=$(openmpt123 --info "$mod" 2>&1) || { echo "openmpt123 could not load it"; echo "$info"; exit 1; }
grep -q 'Channels\.*: 10$' <<<"$info" || { echo "openmpt123: not 10 channels"; echo "$info"; exit 1; }
grep -q 'Orders\.*: 24$' <<<"$info" || { echo "openmpt123: not 24 orders"; echo "$info"; exit 1; }
duration=$(sed -n 's/^Duration\.*: \([0-9]*\):\([0-9]*\)\..*/\1 \2/p' <<<"$info")
read -r minutes secs <<<"$duration"
total=$((10#$minutes * 60 + 10#$secs))
[ "$total" -ge 180 ] && [ "$total" -le 215 ] || { echo "openmpt123: duration ${total} s"; echo "$info"; exit 1; }
echo "xmp and openmpt123 load it: 10 channels, 24 orders, ${total} s at 50 ticks per second"
