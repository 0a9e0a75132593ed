#!/usr/bin/python3
"""CPU of playing a module live through PulseAudio, side by side.

  live_cpu.py BINARY [MODULE] [SECONDS] [--old OLD_BINARY] [--rounds N] [--no-peers]

Plays MODULE (default tecno-winn.mod from TARNWICK_MODS_DIR, else
../shared/mods beside the repository) through one PulseAudio server, for
each of, in turn:

  tarnwick            Play > Entire Song on a pseudo-terminal (80 x 50),
                      the default player
  tarnwick --true     the same with True Playback on (TARNWICK.CFG's fourth
                      line), as the Configuration menu leaves it
  (the same two for OLD_BINARY, with --old)
  xmp                 xmp -d pulseaudio -f 48000 --nocmd
  openmpt123          openmpt123 --driver pulseaudio --samplerate 48000 --batch

and measures, from SECONDS (default 30) of playing after a 3-s start:

  cpu %      CPU of the whole process (the run time of every thread, from
             /proc/PID/task/*/schedstat: utime + stime to the nanosecond)
             per wall second, in % of one core
  wakeups/s  the whole process's voluntary context switches per second (each
             is a sleep that something woke)
  audio/s    the same for the thread that feeds the sound server (Tarnwick:
             SDL's audio thread; a peer: its thread with the most)

One row per player (name, cpu %, wakeups/s, audio/s, audio thread), the
players interleaved in one run on the same server (with --rounds N, N
times over, each figure the median of the N), so that another bench can
read them (`run(...)` returns the rows). LIVE_CPU_THREADS=1 also writes
each thread's CPU and wakeups to standard error. Without PULSE_SERVER the script
starts a private server (its own runtime directory, a 48 kHz float null
sink) and stops it at the end; with it, that server's default sink is used.
Needs pulseaudio and pulseaudio-utils (Debian); xmp and openmpt123 rows are
left out (saying so) when they are not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import live_session  # noqa: E402

CFG_DEFAULT = live_session.CFG
CFG_TRUE = live_session.CFG + b"-1\r\n"
WARMUP_S = 3.0


def default_module():
    here = os.path.dirname(os.path.abspath(__file__))
    mods = os.environ.get("TARNWICK_MODS_DIR", os.path.join(here, "..", "..", "shared", "mods"))
    return os.path.join(mods, "tecno-winn.mod")


class PrivatePulse:
    """A PulseAudio server of our own, with one float null sink at 48 kHz."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tw-pulse-")
        self.proc = None

    def start(self):
        d = self.dir
        with open(os.path.join(d, "default.pa"), "w") as f:
            f.write("load-module module-native-protocol-unix socket=%s/native auth-anonymous=1\n" % d)
            f.write("load-module module-null-sink sink_name=capture rate=48000 channels=2 format=float32le\n")
            f.write("set-default-sink capture\n")
        env = dict(os.environ, HOME=d, XDG_RUNTIME_DIR=d, PULSE_RUNTIME_PATH=d)
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "-F", os.path.join(d, "default.pa"), "--exit-idle-time=-1",
             "--daemonize=no", "--log-target=file:" + os.path.join(d, "log")],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.environ["PULSE_SERVER"] = "unix:%s/native" % d
        for _ in range(50):
            if subprocess.call(["pactl", "info"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
                return
            time.sleep(0.1)
        self.stop()
        raise SystemExit("pulseaudio did not start (log in %s)" % d)

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()
            self.proc = None
        shutil.rmtree(self.dir, ignore_errors=True)


def process_stats(pid):
    """(cpu seconds, voluntary switches) of the whole process, and per
    thread {tid: (name, cpu seconds, voluntary switches)}."""
    threads = {}
    for tid, (name, files) in live_session.task_files(pid, ("stat", "status", "schedstat")).items():
        status, schedstat = files["status"], files["schedstat"]
        # utime + stime, to the nanosecond rather than the clock tick.
        cpu = int(schedstat.split()[0]) * 1e-9
        switches = 0
        for line in status.splitlines():
            if line.startswith("voluntary_ctxt_switches"):
                switches = int(line.split()[1])
        threads[tid] = (name, cpu, switches)
    return threads


def measure(pid, seconds, pump):
    """Stats over `seconds` of a running process; `pump` is called meanwhile
    (reading its terminal) and must return within about 0.1 s."""
    a = process_stats(pid)
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        pump()
    b = process_stats(pid)
    span = time.monotonic() - t0
    # A thread that ended meanwhile counts with what it used before the start.
    cpu = sum(b[t][1] - a.get(t, (None, 0.0, 0))[1] for t in b)
    switches = sum(b[t][2] - a.get(t, (None, 0.0, 0))[2] for t in b)
    per = {t: (b[t][0], (b[t][2] - a.get(t, (None, 0.0, 0))[2]) / span,
               100 * (b[t][1] - a.get(t, (None, 0.0, 0))[1]) / span) for t in b}
    return 100 * cpu / span, switches / span, per


def audio_thread(per, tarnwick):
    """(name, wakeups/s) of the thread that feeds the server."""
    named = [v for v in per.values() if v[0].startswith("SDLAudioP")] if tarnwick else []
    found = max(named or per.values(), key=lambda v: v[1])
    return found[0], found[1]


def show_threads(label, per):
    if os.environ.get("LIVE_CPU_THREADS"):
        for name, wakes, cpu in sorted(per.values(), key=lambda v: -v[2]):
            sys.stderr.write("  %-20s %-16s cpu %.3f%%  wakeups %.1f/s\n" % (label, name, cpu, wakes))


def tarnwick_row(binary, module, seconds, true_playback):
    pid, fd, work, t0 = live_session.spawn(binary, module, {"SDL_AUDIODRIVER": "pulseaudio"},
                                           CFG_TRUE if true_playback else CFG_DEFAULT)
    try:
        live_session.wait_main_screen(fd, t0)
        os.write(fd, b"\x1bp")  # the Play menu
        time.sleep(0.3)
        os.write(fd, b"e")  # Entire Song
        end = time.monotonic() + WARMUP_S
        while time.monotonic() < end:
            live_session.drain(fd, 0.1)
        cpu, wakes, per = measure(pid, seconds, lambda: live_session.drain(fd, 0.1))
    finally:
        live_session.finish(pid, fd, work)
    show_threads(os.path.basename(binary), per)
    name, audio = audio_thread(per, True)
    return cpu, wakes, audio, name


def peer_row(argv, seconds):
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(WARMUP_S)
        if proc.poll() is not None:
            raise SystemExit("%s ended early (status %s)" % (argv[0], proc.returncode))
        cpu, wakes, per = measure(proc.pid, seconds, lambda: time.sleep(0.1))
        if proc.poll() is not None:
            raise SystemExit("%s ended before the measurement did" % argv[0])
    finally:
        proc.terminate()
        proc.wait()
    show_threads(argv[0], per)
    name, audio = audio_thread(per, False)
    return cpu, wakes, audio, name


def run(binary, module, seconds=30.0, old=None, peers=True, rounds=1):
    """Rows of (player, cpu % of a core, wakeups/s, audio thread wakeups/s, audio thread name)."""
    jobs = [("tarnwick", lambda: tarnwick_row(binary, module, seconds, False)),
            ("tarnwick --true", lambda: tarnwick_row(binary, module, seconds, True))]
    if old:
        jobs += [("old tarnwick", lambda: tarnwick_row(old, module, seconds, False)),
                 ("old tarnwick --true", lambda: tarnwick_row(old, module, seconds, True))]
    skipped = []
    if peers:
        if shutil.which("xmp"):
            jobs.append(("xmp", lambda: peer_row(
                ["xmp", "-d", "pulseaudio", "-f", "48000", "--nocmd", "-l", module], seconds)))
        else:
            skipped.append("xmp")
        if shutil.which("openmpt123"):
            jobs.append(("openmpt123", lambda: peer_row(
                ["openmpt123", "--driver", "pulseaudio", "--samplerate", "48000", "--batch", "--quiet",
                 "--repeat", "-1", module], seconds)))
        else:
            skipped.append("openmpt123")
    # Rounds interleave the players, so that a change in the machine's load
    # meets them all; each figure is the median over the rounds.
    results = {label: [] for label, _ in jobs}
    for _ in range(rounds):
        for label, job in jobs:
            results[label].append(job())
    median = lambda values: sorted(values)[len(values) // 2]
    rows = []
    for label, _ in jobs:
        got = results[label]
        rows.append((label, median([r[0] for r in got]), median([r[1] for r in got]),
                     median([r[2] for r in got]), got[0][3]))
    return rows, skipped


def main(args):
    old = None
    peers = True
    if "--old" in args:
        i = args.index("--old")
        old = args[i + 1]
        del args[i:i + 2]
    rounds = 1
    if "--rounds" in args:
        i = args.index("--rounds")
        rounds = max(1, int(args[i + 1]))
        del args[i:i + 2]
    if "--no-peers" in args:
        args.remove("--no-peers")
        peers = False
    if not args:
        raise SystemExit(__doc__)
    binary = args[0]
    module = args[1] if len(args) > 1 else default_module()
    seconds = float(args[2]) if len(args) > 2 else 30.0
    if not os.path.isfile(module):
        raise SystemExit("no module %s" % module)
    for tool in ("pulseaudio", "pactl"):
        if not shutil.which(tool) and "PULSE_SERVER" not in os.environ:
            raise SystemExit("%s is not installed (Debian: pulseaudio, pulseaudio-utils)" % tool)
    server = None
    if "PULSE_SERVER" not in os.environ:
        server = PrivatePulse()
        server.start()
    try:
        rows, skipped = run(binary, module, seconds, old, peers, rounds)
    finally:
        if server:
            server.stop()
    print("== playing %s live through PulseAudio, %.0f s each (after %.0f s)%s" % (
        os.path.basename(module), seconds, WARMUP_S, ", median of %d rounds" % rounds if rounds > 1 else ""))
    print("%-22s %7s %10s %9s  %s" % ("player", "cpu %", "wakeups/s", "audio/s", "audio thread"))
    for label, cpu, wakes, audio, name in rows:
        print("%-22s %7.3f %10.1f %9.1f  %s" % (label, cpu, wakes, audio, name))
    for s in skipped:
        print("(%s is not installed: no row)" % s)


if __name__ == "__main__":
    main(sys.argv[1:])
