#!/usr/bin/env bash
# Livrix's viewer against the picture viewers of Debian, on Xvfb, in the same run, on one 5000 x 5000
# true-colour bitmap in the page cache:
#   - each peer (feh, nsxiv; a missing one is skipped): from its exec to the first paint of the picture;
#   - Livrix, driven with xdotool: the bitmap selected in BMP mode (the preview shows it), then from
#     the click on "View Image" to the first paint of the viewer.
# Goal: Livrix's figure below feh's. A paint is seen by polling the window's pixels (first_paint.c).
#
#   bench/viewer_peers.sh [BUILD_DIR] [RUNS]     (default: build-bench, 7 runs, interleaved)
#
# Needs Xvfb, xdotool, a C compiler with the X11 headers (Debian: xvfb xdotool gcc libx11-dev), python3.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build-bench}" && pwd)
runs=${2:-7}
livrix=$build/src/app/livrix

for tool in Xvfb xdotool cc python3; do
    command -v "$tool" >/dev/null || { echo "viewer_peers: $tool is not installed; nothing measured"; exit 0; }
done
[ -x "$livrix" ] || { echo "viewer_peers: no $livrix; build first"; exit 1; }
peers=()
for peer in feh nsxiv; do
    if command -v "$peer" >/dev/null; then peers+=("$peer"); else echo "viewer_peers: $peer is not installed; skipped"; fi
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/first_paint" "$top/bench/first_paint.c" -lX11
mkdir -p "$work/place" "$work/config"
printf '[Main]\nBmpEditor=/usr/bin/true\nVarnexPath=/usr/bin/true\n' >"$work/config/Livrix.INI"
picture=$work/place/view.bmp
# Gradients with grain, so that no row repeats another; each row is one translation of a base row.
python3 - "$picture" <<'EOF'
import random, struct, sys
side = 5000
stride = side * 3
random.seed(7)
base = bytes((x // 3 * 255 // side + random.randrange(16)) & 255 if x % 3 == 0 else
             (x * 7 + random.randrange(16)) & 255 for x in range(stride))
with open(sys.argv[1], "wb") as out:
    out.write(b"BM" + struct.pack("<IHHI", 54 + stride * side, 0, 0, 54))
    out.write(struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, stride * side, 2835, 2835, 0, 0))
    for y in range(side):
        out.write(base.translate(bytes((v + y * 255 // side) & 255 for v in range(256))))
EOF
cat "$picture" >/dev/null # into the page cache

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

# The window names the viewers give themselves.
declare -A titles=([feh]=view.bmp [nsxiv]=nsxiv)

# Prints the milliseconds from a program's exec to its first paint of the picture.
time_peer() {
    local peer=$1 poller
    "$work/first_paint" "${titles[$peer]}" 100 100 200 200 >"$work/ms" &
    poller=$!
    "$peer" "$picture" >/dev/null 2>&1 &
    local pid=$!
    wait "$poller" || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    cat "$work/ms"
}

# Prints the milliseconds from the click on View Image to the viewer's first paint.
time_livrix() {
    (cd "$work/place" && XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb exec "$livrix") >/dev/null 2>&1 &
    local pid=$! window poller
    window=$(xdotool search --sync --onlyvisible --name "GP2 Livrix" | head -1)
    xdotool key --window "$window" alt+t Down # BMP mode
    sleep 0.5
    xdotool mousemove --window "$window" 60 139 click 1 # the first entry of the file list
    sleep 1.5 # the selection evaluation decodes the bitmap for the preview
    "$work/first_paint" view.bmp 100 100 200 200 >"$work/ms" &
    poller=$!
    xdotool mousemove --window "$window" 112 20 click 1 # View Image, at 76, 8, 73 x 25
    wait "$poller" || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    cat "$work/ms"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "" }'; }

declare -A figures
for run in $(seq "$runs"); do
    for peer in "${peers[@]}"; do figures[$peer]+="$(time_peer "$peer") "; done
    figures[livrix]+="$(time_livrix) "
done

echo "viewer peers on Xvfb, 5000 x 5000 true-colour bitmap, median of $runs interleaved runs; load $(cut -d' ' -f1-3 /proc/loadavg)"
livrix_ms=$(tr ' ' '\n' <<<"${figures[livrix]}" | grep . | median)
printf '  %-44s %8s ms   (%s)\n' "Livrix: click on View Image to first paint" "$livrix_ms" "${figures[livrix]% }"
for peer in "${peers[@]}"; do
    ms=$(tr ' ' '\n' <<<"${figures[$peer]}" | grep . | median)
    printf '  %-44s %8s ms   (%s)\n' "$peer: exec to first paint" "$ms" "${figures[$peer]% }"
    [ -n "$ms" ] && [ -n "$livrix_ms" ] &&
        awk -v a="$livrix_ms" -v b="$ms" -v p="$peer" 'BEGIN { printf "  ratio Livrix / %-28s %8.2f\n", p, a / b }'
done
echo "goal: Livrix below feh"
