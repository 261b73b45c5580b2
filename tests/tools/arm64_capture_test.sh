#!/usr/bin/env bash
# The ARM64 build against this machine's: velmora7-capture of both builds
# over the whole production, the ARM64 one under qemu-aarch64, must print the
# same SHA-256 for every compared frame's pixels and for the music.
#
#   arm64_capture_test.sh NATIVE_CAPTURE ARM64_CAPTURE [EVERY]
#
# EVERY (default 50) picks the frames: every EVERY-th one, 219 of them. Under
# emulation the run itself costs most (about 70 s here), each frame drawn
# little more (every 50th: about 95 s). The stride is below the finale's
# length, the shortest section's (about 110 frames), and the test checks
# that the compared frames come from all eight sections. qemu-aarch64 runs
# without -L: the program finds the system's ARM64 C library through its own
# loader.
set -euo pipefail
native=$1 arm64=$2 every=${3:-50}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# run OUT COMMAND...: its standard output into OUT; its progress lines are
# shown only when it fails.
run() {
  local out=$1; shift
  "$@" >"$out" 2>"$dir/progress" || {
    echo "FAIL: $* ended with code $?:" >&2
    tr '\r' '\n' <"$dir/progress" | tail -n 5 >&2
    exit 1
  }
}

run "$dir/native" "$native" --digest --every "$every"
start=$(date +%s)
run "$dir/arm64" qemu-aarch64 "$arm64" --digest --every "$every"
seconds=$(($(date +%s) - start))

frames=$(grep -c '^frame [0-9]\{6\} [0-9a-f]\{64\}$' "$dir/native" || true)
if [ "$frames" -lt 2 ] || ! tail -n 1 "$dir/native" | grep -q '^music [0-9a-f]\{64\}$' ||
   [ "$(wc -l <"$dir/native")" -ne $((frames + 1)) ]; then
  echo "FAIL: the native capture's digests are not frame lines and a music line:" >&2
  head -n 5 "$dir/native" >&2
  exit 1
fi
if ! cmp -s "$dir/native" "$dir/arm64"; then
  echo "FAIL: the ARM64 capture differs from the native one (< native, > ARM64):" >&2
  diff "$dir/native" "$dir/arm64" | head -n 20 >&2 || true
  exit 1
fi

# The sections the compared frames show, from the native run's frame log
# (frame, ms, section, ...): each of the eight must be among them.
run /dev/null "$native" --out "$dir/frames" --every "$every"
sections=$(awk 'NR == FNR { if ($1 == "frame") seen[$2 + 0] = 1; next }
                ($1 in seen) { print $3 }' "$dir/native" "$dir/frames/frames.log" | sort -un | tr '\n' ' ')
if [ "$sections" != "1 2 3 4 5 6 7 8 " ]; then
  echo "FAIL: the compared frames show sections ${sections}instead of all eight; choose another EVERY" >&2
  exit 1
fi
echo "ARM64 under qemu-aarch64 (${seconds} s): ${frames} frames (every ${every}th, sections ${sections% }) and the music are bit-identical to x86-64's"
