#!/bin/sh
# Drives the engine with real X input (xdotool through XTEST) on the X
# display it is given, as a person at the keyboard and mouse would:
#   $1 the engine (a copy in a scratch folder with its Data/ beside it)
#   $2 vandrel-cmd, to read the camera through the engine's queue
#   $3 windowed or fullscreen
#   $4 the screenshot halves script (x_input_halves.py)
# Each input must act within a few seconds and before the next input is
# sent: a press that only acts once a later one arrives fails here.
set -u
engine=$1 cmd=$2 mode=$3 halves=$4
folder=$(dirname "$engine")
data="$folder/Data"
queue="xin$$"
START_MS=60000  # start-up, generous for the sanitizer build
ACT_MS=5000     # any one press, notch or drag: it acts within a second or so

case "$mode" in
windowed) args="--windowed --size 400x300" ;;
fullscreen) args="" ;;
*) echo "unknown mode $mode"; exit 2 ;;
esac

rm -f "$data"/screen*.png
# shellcheck disable=SC2086
"$engine" $args --queue "$queue" >"$folder/engine.out" 2>"$folder/engine.err" &
pid=$!

fail() {
    echo "$mode: $1"
    kill "$pid" 2>/dev/null
    sleep 1
    kill -KILL "$pid" 2>/dev/null
    # A killed engine cannot remove its queue name.
    rm -f "/dev/shm/vandrel-$queue"
    cat "$folder/engine.err"
    exit 1
}
# status KEYWORD [NUMBER]: the answer of the engine's status command.
status() { "$cmd" -q "$queue" -t 2 status "$1" "${2:-0}" 2>/dev/null; }
now_ms() { date +%s%3N; }
# wait_within MS COMMAND...: until COMMAND succeeds, at most MS milliseconds
# and only while the engine runs.
wait_within() {
    deadline=$(($(now_ms) + $1))
    shift
    until "$@"; do
        test "$(now_ms)" -lt $deadline || return 1
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
}
wait_for() { wait_within $ACT_MS "$@"; }
answered() { answer=$(status "$1") && test -n "$answer"; }
# The camera as it is now; a slow answer is not what is tested here.
read_status() {
    wait_within $START_MS answered "$1" || fail "no answer to status $1"
    echo "$answer"
}
screens() { ls "$data"/screen*.png 2>/dev/null | wc -l; }
has_screens() { test "$(screens)" -ge "$1"; }
camera_moved() { value=$(status "$1") && test -n "$value" && test "$value" != "$2"; }
camera_at() { test "$(status "$1")" = "$2"; }
# The last key down is the given virtual-key code.
key_seen() { test "$(status keystate "$1")" = 1; }
# A screenshot copies the last frame shown: after a switch, let the loop
# draw (each queue answer takes one loop iteration, and each iteration
# with nothing waiting draws a frame).
let_frames_pass() { status cObject >/dev/null && status cObject >/dev/null; }

# Ready once the queue answers: the window is up and the loop runs.
wait_within $START_MS status cObject >/dev/null || fail "the engine did not start"
window=$(xdotool search --name '^Vandrel$' | tail -n 1)
test -n "$window" || fail "no window named Vandrel"
# The engine gives its own window the keyboard focus; nothing here does.
test "$(xdotool getwindowfocus)" = "$window" || fail "the window does not have the focus"
eval "$(xdotool getwindowgeometry --shell "$window")"
centreX=$((X + WIDTH / 2))
centreY=$((Y + HEIGHT / 2))
xdotool mousemove "$centreX" "$centreY"

# G: one screenshot per press, each before the next press.
for n in 1 2 3; do
    xdotool key g
    wait_for has_screens $n || fail "press $n of G wrote no screenshot"
    test "$(screens)" -eq $n || fail "press $n of G wrote $(screens) screenshots"
done

# S: the engine starts in stereo, whose two views nearly repeat each other;
# after S one view spans the window, after S again the pair is back.
for n in 4 5; do
    xdotool key s
    wait_for key_seen 83 || fail "S did not reach the engine"
    let_frames_pass
    xdotool key g
    wait_for has_screens $n || fail "no screenshot after S"
done
stereo=$(python3 "$halves" "$data/screen3.png") || fail "cannot read screen3.png"
mono=$(python3 "$halves" "$data/screen4.png") || fail "cannot read screen4.png"
again=$(python3 "$halves" "$data/screen5.png") || fail "cannot read screen5.png"
echo "$mode: halves apart by $stereo (stereo), $mono (after S), $again (after S again)"
awk -v s="$stereo" -v m="$mono" -v a="$again" 'BEGIN { exit !(m > 2 * s && m > 2 * a) }' ||
    fail "S did not switch between stereo and one view"

# The wheel walks: a notch away from the user steps forward, one towards
# the user steps back to where the camera was.
z=$(read_status cCamPZ) || exit 1
xdotool click 4
wait_for camera_moved cCamPZ "$z" || fail "a wheel notch did not walk (z stays $z)"
xdotool click 5
wait_for camera_at cCamPZ "$z" || fail "the wheel notch back did not return to z $z"

# A drag orbits the camera about the origin (the demonstration's mouse mode).
x=$(read_status cCamPX) || exit 1
xdotool mousedown 1
for step in 1 2 3 4; do
    xdotool mousemove "$((centreX + 10 * step))" "$centreY"
done
xdotool mouseup 1
wait_for camera_moved cCamPX "$x" || fail "a drag did not orbit the camera (x stays $x)"

# Escape ends the program.
xdotool key Escape
deadline=$(($(now_ms) + ACT_MS))
while kill -0 "$pid" 2>/dev/null; do
    test "$(now_ms)" -lt $deadline || fail "Escape did not end the program"
    sleep 0.05
done
wait "$pid"
rc=$?
test $rc -eq 0 || fail "the engine ended with $rc"
echo "$mode: keys, wheel, drag and Escape acted"
