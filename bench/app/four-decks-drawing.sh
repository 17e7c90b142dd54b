#!/bin/bash
# The drawing's cost as a DJ meets it: the real program under Xvfb (1280x800, openbox) with four
# decks loaded and playing on a private `jackd -d dummy`, its window showing all four decks. After
# a settling time the threads' CPU time is read from /proc over the measured span and printed as
# CPU seconds per minute (60 = one core): the main thread, the software OpenGL threads (llvmpipe),
# the JACK process thread, the rest and the whole process.
#
#   bench/app/four-decks-drawing.sh [program] [seconds]
#
# program: the `disqora` to measure (default build/release/disqora); seconds: the measured span
# (default 60; DISQORA_BENCH_SMOKE=1 makes it 3). The X display and the JACK server name come from
# DRAW_BENCH_DISPLAY (default :90) and DRAW_BENCH_JACK (default drawbench); the home is a fresh
# folder under /tmp, removed at the end. Needs Xvfb, openbox, jackd, sox, oscsend
# and xdotool.
set -u

here=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-$here/build/release/disqora}
seconds=${2:-60}
settle=15
if [ -n "${DISQORA_BENCH_SMOKE:-}" ] && [ "${DISQORA_BENCH_SMOKE}" != 0 ]; then
    seconds=3
    settle=5
fi
display=${DRAW_BENCH_DISPLAY:-:90}
jackName=${DRAW_BENCH_JACK:-drawbench}
rate=44100
port=$((20000 + $$ % 20000))

for tool in Xvfb openbox jackd sox oscsend xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

dir=$(mktemp -d /tmp/four-decks-drawing.XXXXXX)
pids=()
cleanUp()
{
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill "${pids[i]}" 2>/dev/null
        wait "${pids[i]}" 2>/dev/null
    done
    [ -n "${DRAW_BENCH_KEEP:-}" ] && echo "kept $dir" >&2 || rm -rf "$dir"
}
trap cleanUp EXIT

home=$dir/home
mkdir -p "$home/Music" "$home/Disqora3" "$home/.config/disqora" "$dir/run"
chmod 700 "$dir/run"

# Four tracks longer than the run, each of its own shape, so the waveforms move and differ.
length=$((settle + seconds + 30))
for d in 0 1 2 3; do
    sox -n -r $rate -c 2 -b 16 "$home/Music/track$d.wav" synth $length sine $((100 + 150 * d))-$((2000 + 700 * d)) \
        pinknoise tremolo $((2 + d)) 80 vol 0.5 2>/dev/null || { echo "sox failed" >&2; exit 1; }
done

# OSC on at the bench's port, the device on the private server, all four decks in the layout.
printf 'disqora-preferences 1\ns\tOscLocalIdent\tdrawbench\ni\tOscLocalPort\t%d\ni\tLog.Verbosity\t3\n' $port \
    >"$home/.config/disqora/com.orvane-labs.DisqoraDJStudio3.prefs"
entry() { printf '  <Entry Name="%s" Type="%s" Value="%s"/>\n' "$1" "$2" "$3"; }
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<DisqoraSettings>\n'
    entry View.Window.Position.X 1 0
    entry View.Window.Position.Y 1 22
    entry View.Window.Size.X 1 1280
    entry View.Window.Size.Y 1 778
    entry Sync.OSC.LocalIP.OnOff 0 1
    entry Sync.OSC.ReceiveControls.OnOff 0 1
    entry View.ScreenSet.0 7 "Layout #1;0;1;1;1;1;1;1;1;big;small;0;1;0;1;0;1;1"
    entry Audio.DeviceName 3 "JACK ($jackName)"
    printf '</DisqoraSettings>\n'
} >"$home/Disqora3/Disqora DJ Studio 3 Settings.xml"

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
pids+=($!)
sleep 1
DISPLAY=$display HOME=$home openbox >"$dir/openbox.log" 2>&1 &
pids+=($!)
JACK_NO_AUDIO_RESERVATION=1 jackd -n "$jackName" -d dummy -r $rate -p 256 >"$dir/jackd.log" 2>&1 &
pids+=($!)
sleep 2

env HOME="$home" DISPLAY="$display" JACK_DEFAULT_SERVER="$jackName" XDG_RUNTIME_DIR="$dir/run" \
    XDG_CONFIG_HOME="$home/.config" "$program" >"$dir/program.log" 2>&1 &
pid=$!
pids+=($pid)
# OSC listens once the collection is loaded; the pointer rests outside the window's controls.
log="$home/Disqora3/Disqora DJ Studio 3.log"
for ((i = 0; i < 600; ++i)); do
    grep -q "Collection loaded" "$log" 2>/dev/null && break
    sleep 0.1
done
sleep 1
DISPLAY=$display xdotool mousemove 1279 799 2>/dev/null
for d in 0 1 2 3; do
    oscsend 127.0.0.1 $port "/Disqora.Deck$d.Load" s "$home/Music/track$d.wav"
done
sleep 3
for d in 0 1 2 3; do
    oscsend 127.0.0.1 $port "/Disqora.Deck$d.Start" f 1.0
done
sleep $settle
kill -0 $pid 2>/dev/null || { echo "the program ended early" >&2; cat "$dir/program.log" >&2; exit 1; }

# utime + stime of each thread, in clock ticks, keyed by thread id and name.
snapshot()
{
    for stat in /proc/$pid/task/*/stat; do
        tid=${stat#/proc/$pid/task/}
        tid=${tid%/stat}
        line=$(cat "$stat" 2>/dev/null) || continue
        name=${line#*(}
        name=${name%)*}
        rest=${line##*) }
        set -- $rest
        echo "$tid ${name// /_} $((${12} + ${13}))"
    done
}
snapshot >"$dir/before"
sleep "$seconds"
snapshot >"$dir/after"
kill -0 $pid 2>/dev/null || { echo "the program ended during the run" >&2; exit 1; }
[ -n "${DRAW_BENCH_KEEP:-}" ] && ffmpeg -loglevel error -f x11grab -video_size 1280x800 -i "$display" -frames:v 1 "$dir/screen.png"

ticks=$(getconf CLK_TCK)
echo "four decks playing, $seconds s under Xvfb: CPU seconds per minute (60 = one core)"
join <(sort "$dir/before") <(sort "$dir/after") | awk -v ticks="$ticks" -v seconds="$seconds" -v main="$pid" '
    {
        used = ($5 - $3) / ticks * 60 / seconds
        if ($1 == main) group = "main thread"
        else if ($2 ~ /^llvmpipe/) group = "software GL (llvmpipe)"
        else if ($2 ~ /^Disqora/ || $2 ~ /jack/ || $2 ~ /JACK/) group = "audio (" $2 ")"
        else group = "other threads"
        sum[group] += used
        total += used
    }
    END {
        for (g in sum) printf "  %-36s %6.1f\n", g, sum[g]
        printf "  %-36s %6.1f\n", "whole process", total
    }' | sort
