#!/usr/bin/env bash
# velmora7 on a virtual X server with a window manager, scaled beyond 640x480:
#   fullscreen  --fullscreen --sound 0 on a 1280x1024 screen: the window covers
#               the screen and the picture fills the centred 4:3 area (1280x960)
#               with black bars above and below;
#   resize      a window resized by xdotool to 1000x600 shows the picture in the
#               centred 800x600 area, black left and right.
# In both, the run goes on after the change, one key ends it with the greeting
# and exit code 0, and the window is gone afterwards.
set -euo pipefail
exe=$1
mode=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/inner.sh" <<'INNER'
set -euo pipefail
exe=$1; mode=$2; work=$3
openbox --sm-disable > "$work/wm.log" 2>&1 &
wm=$!
fail() { echo "$mode: $*"; kill "$pid" 2>/dev/null || true; kill "$wm"; exit 1; }
# The window manager is ready once it names itself on the root window.
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "$mode: no window manager"; exit 1; }

if [ "$mode" = fullscreen ]; then
  args=(--fullscreen --sound 0); want_w=1280; want_h=1024; area="1280 960 0 32"
else
  args=(--sound 0); want_w=1000; want_h=600; area="800 600 100 0"
fi
read -r area_w area_h area_x area_y <<< "$area"
# Standard input closed: with --sound the program must not read it.
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$exe" "${args[@]}" <&- > "$work/out" 2> "$work/err" &
pid=$!
# SDL may replace its first window with another one for its renderer, so the
# window is looked up by name again until the one there has the wanted size.
window() { { xdotool search --name '^Velmora 7$' 2>/dev/null || true; } | tail -1; }
# Deadlines rather than counts: on a loaded machine the window manager may
# take many seconds to map and resize the window.
id=
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
  id=$(window) && [ -n "$id" ] && break
  sleep 0.05
done
[ -n "$id" ] || fail "no window"
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
  id=$(window)
  if [ "$mode" = resize ] && [ -n "$id" ]; then xdotool windowsize "$id" 1000 600 2>/dev/null || true; fi
  sleep 0.05
  [ -n "$id" ] && xwininfo -id "$id" > "$work/info" 2>/dev/null || continue
  grep -q "Width: $want_w" "$work/info" && grep -q "Height: $want_h" "$work/info" && break
done
grep -q "Width: $want_w" "$work/info" && grep -q "Height: $want_h" "$work/info" \
  || fail "window is not ${want_w}x${want_h}: $(grep -E 'Width|Height|Map' "$work/info" | tr -s ' \n' ' ')"

# The picture changes all the time and fades through black now and then, so
# take shots (of the window there at the time) until one shows content out to
# the area's edges. In every shot
# nothing but black may lie outside the area. The doubling leaves the image's
# last two columns and rows black, so the content ends up to 4 pixels (plus
# one of filtering) short of the area's right and bottom edges.
seen=
for shot in $(seq 40); do
  id=$(window)
  if [ -z "$id" ] || ! timeout 20 import -window "$id" "$work/shot.png" 2>/dev/null; then
    sleep 0.25
    continue
  fi
  read -r size box <<< "$(convert "$work/shot.png" -format '%wx%h %@' info: 2>/dev/null)"
  [ "$size" = "${want_w}x${want_h}" ] || fail "screenshot is $size"
  if [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
    bw=${BASH_REMATCH[1]}; bh=${BASH_REMATCH[2]}; bx=${BASH_REMATCH[3]}; by=${BASH_REMATCH[4]}
    if [ "$bw" -gt 0 ] && [ "$bw" -lt "$want_w" -o "$bh" -lt "$want_h" ]; then
      [ "$bx" -ge "$area_x" ] && [ "$by" -ge "$area_y" ] \
        && [ $((bx + bw)) -le $((area_x + area_w)) ] && [ $((by + bh)) -le $((area_y + area_h)) ] \
        || fail "shot $shot: content at $box reaches outside the area ${area_w}x${area_h}+${area_x}+${area_y}"
      if [ "$bx" -eq "$area_x" ] && [ "$by" -eq "$area_y" ] \
         && [ "$bw" -ge $((area_w - 5)) ] && [ "$bh" -ge $((area_h - 5)) ]; then
        seen=$box
        cp "$work/shot.png" "$work/filled.png"
        break
      fi
    elif [ "$bw" -gt 0 ]; then
      fail "shot $shot: content at $box covers the whole window, no bars"
    fi
  fi
  sleep 0.25
done
[ -n "$seen" ] || fail "no shot showed the picture filling ${area_w}x${area_h}+${area_x}+${area_y} (last: $box)"

# Well inside the bars every pixel is black; inside the area not all are.
if [ "$mode" = fullscreen ]; then bars=("1280x30+0+0" "1280x30+0+994"); else bars=("98x600+0+0" "98x600+902+0"); fi
for bar in "${bars[@]}"; do
  max=$(convert "$work/filled.png" -crop "$bar" +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)
  [ "$max" = 0 ] || fail "bar $bar is not black (max $max)"
done

xdotool mousemove $((want_w / 2)) $((want_h / 2))
sleep 0.2
xdotool key space
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
kill -0 $pid 2>/dev/null && fail "still running 30 s after the key"
wait $pid && rc=0 || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/err"; fail "exit code $rc"; }
grep -q 'Velmora 7 has ended' "$work/out" || { cat "$work/out"; fail "no greeting"; }
grep -q 'Select your sound device' "$work/out" && fail "the sound prompt was shown"
xdotool search --name '^Velmora 7$' > /dev/null 2>&1 && fail "the window is still there"
kill "$wm"
echo "$mode: window ${want_w}x${want_h}, picture at $seen, ended by a key with exit code 0"
INNER
screen=1280x1024x24
[ "$mode" = resize ] && screen=1280x800x24
xvfb-run -a -s "-screen 0 $screen" bash "$work/inner.sh" "$exe" "$mode" "$work"
