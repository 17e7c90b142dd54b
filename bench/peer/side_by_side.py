#!/usr/bin/python3
"""The program beside the DJ program a user would pick instead (Mixxx, from the Debian archive),
measured the same way: both under Xvfb at 1280x800 with openbox, both JACK clients of a private
server (dummy driver), each started from a fresh home with the same four 5-minute tracks made by
sox, run in turn A B A B. Each run drives the scenarios:

  idle         the four tracks loaded, nothing playing                 44.1 kHz / 256
  2 decks      decks 1 and 2 playing                                   44.1 kHz / 256
  4 decks kl   four decks playing under key lock at +6 % tempo         44.1 kHz / 256
  4 decks 96k  the same                                                96 kHz / 512

disqora is driven over OSC (load, play, tempo) and by keys of its own keyboard mapping (key lock);
the peer by the keys of its own keyboard mapping (play, key lock, tempo) and the tracks given on
its command line. After a settling time the processor time of every thread is read from /proc
over the measuring window: the whole process and the JACK process thread (the real-time thread
that wakes once a period) in CPU seconds per minute (60 = one core), and VmRSS. The machine may be
shared: the ratios of the pairs count, printed with their ranges.

  bench/peer/side_by_side.py --setup      installs the peer and the tools with apt-get
  bench/peer/side_by_side.py              two pairs, 60 s per scenario (about 25 minutes)
  bench/peer/side_by_side.py --smoke      one pair, short tracks and windows (about a minute)
  bench/peer/side_by_side.py --xruns 5    JACK's missed cycles over 5 minutes of four decks under
                                          key lock at 96 kHz / 512, each program in turn
"""
import argparse
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TICK = os.sysconf("SC_CLK_TCK")
# The peer and the tools this script runs, all from the Debian archive.
PACKAGES = ["mixxx", "jackd2", "sox", "xvfb", "openbox", "xdotool", "liblo-tools"]
PEER = "Mixxx"
OURS = "disqora"


def log(text):
    print(text, file=sys.stderr, flush=True)


class Process:
    """A process this script started, in a session of its own; stopped by its own id only."""

    def __init__(self, argv, env=None, output=None):
        self.output = open(output, "ab") if output else subprocess.DEVNULL
        self.popen = subprocess.Popen(argv, env=env, stdout=self.output, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL, start_new_session=True)

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def stop(self, patience=10.0):
        if self.running():
            self.popen.send_signal(signal.SIGTERM)
            try:
                self.popen.wait(patience)
            except subprocess.TimeoutExpired:
                self.popen.kill()
                self.popen.wait()
        if self.output is not subprocess.DEVNULL:
            self.output.close()


def wait_for(check, seconds, step=0.2):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(step)
    return False


def run(argv, env=None):
    return subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


# --- the desktop and the server -------------------------------------------------------------

class Desktop:
    """Xvfb at 1280x800 and openbox on it."""

    def __init__(self, display, work):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        self.xvfb = Process(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            output=work / "xvfb.log")
        if not wait_for(lambda: run(["xdotool", "getdisplaygeometry"], self.env).returncode == 0, 20):
            raise RuntimeError("Xvfb did not start on " + display)
        self.openbox = Process(["openbox"], env=self.env, output=work / "openbox.log")
        time.sleep(1)

    def xdotool(self, *args):
        return run(["xdotool", *args], self.env)

    def windows(self, pid=None, name=None):
        args = ["search", "--onlyvisible"] + (["--pid", str(pid)] if pid else []) + (["--name", name] if name else ["--name", "."])
        out = self.xdotool(*args).stdout.split()
        return [w for w in out if w.isdigit()]

    def keys(self, window, keys, delay_ms=60):
        self.xdotool("windowactivate", "--sync", window)
        time.sleep(0.3)
        self.xdotool("key", "--delay", str(delay_ms), *keys)

    def stop(self):
        self.openbox.stop()
        self.xvfb.stop()


class Jack:
    """A private jackd on the dummy driver; its log tells the missed cycles and whose they were."""

    def __init__(self, name, rate, period, work):
        self.name = name
        self.env = dict(os.environ, JACK_DEFAULT_SERVER=name)
        self.log = work / f"jackd-{rate}-{period}.log"
        self.log.unlink(missing_ok=True)
        self.process = Process(["jackd", "-n", name, "-d", "dummy", "-r", str(rate), "-p", str(period)],
                               env=self.env, output=self.log)
        if not wait_for(lambda: run(["jack_lsp"], self.env).returncode == 0, 20, 0.5):
            self.process.stop()
            raise RuntimeError("jackd did not start: " + self.log.read_text(errors="replace")[-2000:])

    def ports(self):
        return run(["jack_lsp"], self.env).stdout.split()

    def log_size(self):
        return self.log.stat().st_size

    def xruns(self, since, client):
        """(blamed on the client, blamed on another client, the dummy driver late) since byte `since`."""
        with open(self.log, "rb") as f:
            f.seek(since)
            text = f.read().decode(errors="replace")
        mine = len(re.findall(r"JackEngine::XRun: client = " + re.escape(client) + r" ", text))
        clients = len(re.findall(r"JackEngine::XRun: client = ", text))
        driver = len(re.findall(r"JackTimedDriver::Process XRun", text))
        return mine, clients - mine, driver

    def stop(self):
        self.process.stop()


# --- reading a process ----------------------------------------------------------------------

def thread_times(pid):
    """{tid: (cpu ticks, scheduling policy, voluntary switches)} of the process's threads."""
    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            stat = (task / "stat").read_text()
            fields = stat[stat.rindex(")") + 2:].split()
            ticks = int(fields[11]) + int(fields[12])
            policy = int(fields[38])
            switches = 0
            for line in (task / "status").read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    switches = int(line.split()[1])
            threads[int(task.name)] = (ticks, policy, switches)
        except (FileNotFoundError, ProcessLookupError, ValueError, IndexError):
            continue
    return threads


def process_ticks(pid):
    stat = Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def rss_mib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024.0
    return 0.0


def measure(pid, seconds, wakeups_per_second):
    """CPU-s per minute of the whole process and of its JACK process thread over the window, and
    VmRSS at its end. The JACK thread is the real-time thread whose wake-ups come closest to one a
    period; without real-time threads, the closest of all."""
    before, whole0, t0 = thread_times(pid), process_ticks(pid), time.monotonic()
    time.sleep(seconds)
    after, whole1, t1 = thread_times(pid), process_ticks(pid), time.monotonic()
    span = t1 - t0
    per_minute = 60.0 / span / TICK
    candidates = []
    for tid, (ticks, policy, switches) in after.items():
        if tid not in before:
            continue
        rate = (switches - before[tid][2]) / span
        candidates.append((policy == 0, abs(rate - wakeups_per_second), tid, ticks - before[tid][0]))
    candidates.sort()
    jack = candidates[0][3] if candidates else 0
    return {"whole": (whole1 - whole0) * per_minute, "jack": jack * per_minute, "rss": rss_mib(pid)}


# --- the tracks -----------------------------------------------------------------------------

def make_tracks(folder, seconds):
    """Four stereo tracks at 44.1 kHz: a sweep over pink noise with a beat, each its own."""
    folder.mkdir(parents=True, exist_ok=True)
    tracks = []
    for n, (low, high, bpm) in enumerate([(200, 3000, 120), (300, 2500, 124), (150, 4000, 126), (250, 3500, 128)]):
        track = folder / f"track{n + 1}.wav"
        if not track.exists():
            beat = folder / f"beat{n + 1}.wav"
            period = 60.0 / bpm
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(beat), "synth", "0.08", "sine",
                            "60", "fade", "0", "0.08", "0.07", "pad", "0", f"{period - 0.08:.4f}", "repeat",
                            str(int(seconds / period))], check=True)
            body = folder / f"body{n + 1}.wav"
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(body), "synth", str(seconds),
                            "sine", f"{low}-{high}", "pinknoise", "vol", "0.3"], check=True)
            subprocess.run(["sox", "-m", str(beat), str(body), str(track), "trim", "0", str(seconds)], check=True)
            beat.unlink()
            body.unlink()
        tracks.append(track)
    return tracks


# --- the two programs -----------------------------------------------------------------------

def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Ours:
    """disqora from the release build: OSC on, a keyboard mapping with play (Q W E R) and key lock
    (H J K L) for decks A to D, decks C and D shown."""

    name = OURS
    client = "Disqora"
    # Key lock on the deck: the engine's control of that id, toggled.
    KEYLOCK_ID, PLAY_ID = 400, 100

    def __init__(self, build, home, desktop, jack, tracks):
        self.program = build / "disqora"
        if not os.access(self.program, os.X_OK):
            raise RuntimeError(f"{self.program} is missing: cmake --preset release && "
                               "cmake --build build/release --target disqora")
        self.home, self.desktop, self.tracks = home, desktop, tracks
        self.port = free_udp_port()
        data = home / "Disqora3"
        data.mkdir(parents=True, exist_ok=True)
        (home / "config" / "disqora").mkdir(parents=True)
        (home / "config" / "disqora" / "com.orvane-labs.DisqoraDJStudio3.prefs").write_text(
            f"disqora-preferences 1\ns\tOscLocalIdent\tside-by-side\ni\tOscLocalPort\t{self.port}\n"
            # The log's information lines: the start is seen there.
            "i\tLog.Verbosity\t3\n")
        (data / "Disqora DJ Studio 3 Settings.xml").write_text(
            '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<DisqoraSettings>\n'
            '  <Entry Name="Sync.OSC.LocalIP.OnOff" Type="0" Value="1"/>\n'
            '  <Entry Name="Sync.OSC.ReceiveControls.OnOff" Type="0" Value="1"/>\n'
            '  <Entry Name="View.ScreenSet.0" Type="7" '
            'Value="Layout #1;0;1;1;1;1;1;1;1;big;small;0;1;0;1;0;1;1"/>\n'
            '</DisqoraSettings>\n')
        accessors = []
        for deck, (play, lock) in enumerate(zip("QWER", "HJKL")):
            for control, key in ((self.PLAY_ID, play), (self.KEYLOCK_ID, lock)):
                accessors.append(f'<ACCESSOR ID="{control}" TYPE="3" CHANNEL="{deck}">'
                                 f'<KEY CODE="{ord(key)}" MODIFIER="0"/></ACCESSOR>')
        (data / "DSQ3Keyboard.qks").write_text(
            '<?xml version="1.0" encoding="UTF-8"?>\n<QKS VERSION="6"><PAGE>' + "".join(accessors) +
            "</PAGE><PAGE/><PAGE/><PAGE/></QKS>\n")
        env = {"HOME": str(home), "XDG_DATA_HOME": str(home / "data"), "XDG_CONFIG_HOME": str(home / "config"),
               "XDG_RUNTIME_DIR": str(home / "run"), "JACK_DEFAULT_SERVER": jack.name,
               "DISPLAY": desktop.display, "SDL_VIDEODRIVER": "x11", "PATH": "/usr/bin:/bin"}
        (home / "run").mkdir(mode=0o700)
        self.log = data / "Disqora DJ Studio 3.log"
        self.process = Process([str(self.program)], env=env, output=home / "output.log")
        if not wait_for(lambda: self.log.exists() and " started." in self.log.read_text(errors="replace"), 60) \
                or not wait_for(lambda: f"{self.client}:out_1" in jack.ports(), 30):
            raise RuntimeError("disqora did not start: " + (home / "output.log").read_text(errors="replace")[-2000:])
        self.window = wait_window(desktop, self.process.pid)
        for deck, track in enumerate(tracks):
            self.osc(f"/Disqora.Deck{deck}.Load", "s", str(track))

    @property
    def pid(self):
        return self.process.pid

    def osc(self, address, kind, value):
        run(["oscsend", "127.0.0.1", str(self.port), address, kind, str(value)])

    def play(self, decks):
        for deck in decks:
            self.osc(f"/Disqora.Deck{deck}.Start", "f", "1.0")

    def key_lock_and_tempo(self, decks, factor):
        # The tempo fader over the default range of +-35 %.
        fader = (factor + 0.35 - 1.0) / 0.70
        for deck in decks:
            self.osc(f"/Disqora.Deck{deck}.Pitch", "f", f"{fader:.6f}")
        self.desktop.keys(self.window, ["h", "j", "k", "l"][:len(decks)])

    def stop(self):
        self.process.stop(20)


def wait_window(desktop, pid):
    found = []
    wait_for(lambda: found.extend(desktop.windows(pid=pid)) or bool(found), 30, 0.5)
    if not found:
        raise RuntimeError(f"no window of process {pid}")
    return found[-1]


class Peer:
    """Mixxx from the Debian archive: JACK in its sound configuration, the tracks on its command
    line (one per deck), and a keyboard mapping of its own: play 1 to 4, key lock 5 to 8, tempo
    up Q W E R over a range of 6 % (pressed to the end of the range)."""

    name = PEER
    client = "Mixxx"

    def __init__(self, home, desktop, jack, tracks, rate):
        if shutil.which("mixxx") is None:
            raise RuntimeError("the peer is not installed: bench/peer/side_by_side.py --setup")
        self.home, self.desktop = home, desktop
        settings = home / ".mixxx"
        settings.mkdir(parents=True, exist_ok=True)
        (settings / "soundconfig.xml").write_text(
            "<!DOCTYPE SoundManagerConfig>\n"
            f'<SoundManagerConfig api="JACK Audio Connection Kit" samplerate="{rate}" latency="0" '
            'sync_buffers="2" force_network_clock="0" deck_count="4">\n'
            ' <SoundDevice name="system" portAudioIndex="0">\n'
            '  <output type="Master" index="0" channel="0" channel_count="2"/>\n'
            " </SoundDevice>\n</SoundManagerConfig>\n")
        (settings / "mixxx.cfg").write_text("[Controls]\nRateRangePercent 6\n")
        mapping = []
        for deck in range(4):
            mapping.append(f"[Channel{deck + 1}]\nplay {deck + 1}\nkeylock {deck + 5}\nrate_perm_up {'qwer'[deck]}\n")
        (settings / "Custom.kbd.cfg").write_text("".join(mapping))
        env = dict(os.environ, HOME=str(home), JACK_DEFAULT_SERVER=jack.name, DISPLAY=desktop.display,
                   XDG_RUNTIME_DIR=str(home / "run"))
        (home / "run").mkdir(mode=0o700)
        self.process = Process(["mixxx", "--settingsPath", str(settings) + "/", *map(str, tracks)], env=env,
                               output=home / "output.log")
        # A fresh home asks for the music folder first: cancelled, as the tracks come from the
        # command line.
        dialog = []
        wait_for(lambda: dialog.extend(desktop.windows(name="Choose music library directory")) or bool(dialog), 60, 0.5)
        if dialog:
            desktop.keys(dialog[0], ["Escape"])
        if not wait_for(lambda: f"{self.client}:out_0" in jack.ports(), 60, 0.5):
            raise RuntimeError("the peer did not start on JACK: " + (home / "output.log").read_text(errors="replace")[-2000:])
        self.window = wait_window(desktop, self.process.pid)

    @property
    def pid(self):
        return self.process.pid

    def play(self, decks):
        self.desktop.keys(self.window, [str(d + 1) for d in decks])

    def key_lock_and_tempo(self, decks, factor):
        self.desktop.keys(self.window, [str(d + 5) for d in decks])
        self.desktop.keys(self.window, ["qwer"[d] for d in decks] * 30, 20)

    def stop(self):
        # Its own quit, so that its settings are written (they tell the key lock it had).
        self.desktop.keys(self.window, ["ctrl+q"])
        if not wait_for(lambda: not self.process.running(), 20):
            log("the peer did not quit: stopped")
        self.process.stop()
        cfg = self.home / ".mixxx" / "mixxx.cfg"
        if cfg.exists():
            locks = re.findall(r"^keylock (\d)", cfg.read_text(), re.M)
            self.key_locks = locks


# --- the runs -------------------------------------------------------------------------------

GROUPS = {
    "44k": (44100, 256, ["idle", "2 decks", "4 decks key lock +6 %"]),
    "96k": (96000, 512, ["4 decks key lock +6 %, 96 kHz"]),
}


def fresh_home(home, tracks):
    """An empty home with the tracks in its music folder (hard links: a program that allows only
    files inside its folders sees them there)."""
    shutil.rmtree(home, ignore_errors=True)
    (home / "Music").mkdir(parents=True)
    linked = []
    for track in tracks:
        link = home / "Music" / track.name
        try:
            os.link(track, link)
        except OSError:
            shutil.copyfile(track, link)
        linked.append(link)
    return linked


def one_run(kind, args, desktop, tracks, group, work, serial):
    rate, period, scenarios = GROUPS[group]
    home = work / f"{kind}-{group}-{serial}"
    tracks = fresh_home(home, tracks)
    jack = Jack(args.server, rate, period, work)
    program = None
    results = {}
    try:
        program = Ours(args.build, home, desktop, jack, tracks) if kind == OURS else \
            Peer(home, desktop, jack, tracks, rate)
        time.sleep(args.settle)
        wakeups = rate / period
        for scenario in scenarios:
            if scenario == "2 decks":
                program.play([0, 1])
            elif scenario.startswith("4 decks"):
                program.key_lock_and_tempo([0, 1, 2, 3], 1.06)
                program.play([2, 3] if group == "44k" else [0, 1, 2, 3])
            if scenario != "idle":
                time.sleep(args.settle)
            results[scenario] = measure(program.pid, args.seconds, wakeups)
            log(f"  {kind:8s} {scenario:32s} whole {results[scenario]['whole']:6.1f}  "
                f"jack {results[scenario]['jack']:5.2f} CPU-s/min  {results[scenario]['rss']:6.0f} MiB")
    finally:
        if program is not None:
            program.stop()
            if getattr(program, "key_locks", None) is not None:
                log(f"  {kind}: key lock per deck at quit: {program.key_locks}")
        jack.stop()
    return results


def span(values, digits=1):
    if not values:
        return "-"
    if len(values) == 1 or min(values) == max(values):
        return f"{values[0]:.{digits}f}"
    return f"{statistics.mean(values):.{digits}f} ({min(values):.{digits}f}-{max(values):.{digits}f})"


def print_table(pairs):
    """pairs: [(ours results, peer results)] per round."""
    print(f"| scenario | {OURS} / {PEER}, whole process | the JACK process thread | memory (VmRSS, MiB) |")
    print("|---|---|---|---|")
    scenarios = [s for g in GROUPS.values() for s in g[2] if any(s in p[0] for p in pairs)]
    for scenario in scenarios:
        cells = []
        for key, digits in (("whole", 1), ("jack", 2), ("rss", 0)):
            ours = [p[0][scenario][key] for p in pairs if scenario in p[0] and scenario in p[1]]
            peer = [p[1][scenario][key] for p in pairs if scenario in p[0] and scenario in p[1]]
            ratios = [o / q for o, q in zip(ours, peer) if q > 0]
            cells.append(f"{span(ours, digits)} / {span(peer, digits)} (ratio {span(ratios, 2)})")
        print(f"| {scenario} | " + " | ".join(cells) + " |")


def xrun_runs(args, desktop, tracks, work):
    """Four decks under key lock at 96 kHz / 512 for the minutes asked, each program alone on a
    fresh server in turn: JACK's missed cycles, and whose."""
    print(f"| program | minutes | xruns blamed on it | on another client | dummy driver late |")
    print("|---|---|---|---|---|")
    for serial in range(args.rounds):
        for kind in (OURS, PEER):
            home = work / f"xruns-{kind}-{serial}"
            tracks_here = fresh_home(home, tracks)
            jack = Jack(args.server, 96000, 512, work)
            program = None
            try:
                program = Ours(args.build, home, desktop, jack, tracks_here) if kind == OURS else \
                    Peer(home, desktop, jack, tracks_here, 96000)
                time.sleep(args.settle)
                program.key_lock_and_tempo([0, 1, 2, 3], 1.06)
                program.play([0, 1, 2, 3])
                time.sleep(args.settle)
                since = jack.log_size()
                time.sleep(args.xruns * 60)
                mine, others, driver = jack.xruns(since, program.client)
                print(f"| {kind} | {args.xruns:g} | {mine} | {others} | {driver} |", flush=True)
            finally:
                if program is not None:
                    program.stop()
                jack.stop()


def setup():
    """The script's own set-up: the peer and the tools, from the Debian archive."""
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", *PACKAGES], env=env, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--setup", action="store_true", help="install the peer and the tools (apt-get), then end")
    parser.add_argument("--build", type=Path, default=ROOT / "build" / "release", help="the release build folder")
    parser.add_argument("--rounds", type=int, default=2, help="pairs of runs, A B A B (default 2)")
    parser.add_argument("--seconds", type=float, default=60, help="measuring window per scenario (default 60)")
    parser.add_argument("--settle", type=float, default=20, help="seconds after a load or a change (default 20)")
    parser.add_argument("--track-seconds", type=int, default=300, help="length of each track (default 300)")
    parser.add_argument("--groups", default="44k,96k", help="44k (three scenarios), 96k (one), or both")
    parser.add_argument("--display", default=":71", help="the Xvfb display to use (default :71)")
    parser.add_argument("--server", default="pa1", help="the JACK server name to use (default pa1)")
    parser.add_argument("--work", type=Path, default=Path("/tmp/side-by-side"), help="folder for homes and logs")
    parser.add_argument("--smoke", action="store_true", help="one pair, 20-second tracks, 3-second windows")
    parser.add_argument("--xruns", type=float, default=0, help="count xruns over these minutes instead")
    args = parser.parse_args()
    if args.setup:
        setup()
        return 0
    if args.smoke:
        args.rounds, args.seconds, args.settle, args.track_seconds = 1, 3, 4, 20
    args.build = args.build.resolve()
    work = args.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    for tool in ("Xvfb", "openbox", "jackd", "jack_lsp", "sox", "xdotool", "oscsend"):
        if shutil.which(tool) is None:
            log(f"{tool} is missing: bench/peer/side_by_side.py --setup")
            return 1
    tracks = make_tracks(work / "Music", args.track_seconds)
    desktop = Desktop(args.display, work)
    try:
        if args.xruns > 0:
            xrun_runs(args, desktop, tracks, work)
            return 0
        pairs = []
        for serial in range(args.rounds):
            log(f"pair {serial + 1} of {args.rounds}")
            pair = [{}, {}]
            for group in args.groups.split(","):
                for side, kind in enumerate((OURS, PEER)):
                    pair[side].update(one_run(kind, args, desktop, tracks, group, work, serial))
            pairs.append(pair)
        print_table(pairs)
    finally:
        desktop.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
