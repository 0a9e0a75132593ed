#!/usr/bin/python3
"""What a render costs, beside xmp and openmpt123 in the same run: CPU
seconds per audio second, the wall figure on one core, peak memory, the
start of a whole process and, where bench/live_cpu.py is there, playing live.

  render_cost.py [BINARY] [ROUNDS] [--before OLD_BINARY]   (build-rel/tarnwick, 3 rounds)

Modules come from TARNWICK_MODS_DIR (default ../shared/mods). Each module is
rendered by every program in turn, round after round (A B C ... A B C ...),
so a machine that slows down slows all alike; CPU (every thread's user and
system time), wall time and peak memory are the kernel's own figures for
each finished process (wait4; the peaks through GNU time). Only songs of
equal length count: each module is first rendered by each program as far
as it plays it, then all render the shortest of those lengths in whole
seconds (--seconds, xmp -t, openmpt123 --end-time); a module a program
refuses, or whose files still differ in length by more than 1 %, is left
out of the sums and named. With --before, OLD_BINARY's two players are
measured in the same rounds, as rows of their own.

The figures:
  1. audio seconds per CPU second, summed over the modules, for Tarnwick's
     default player (48 kHz) and True Playback (44.1 kHz) against xmp at the
     same rate (and openmpt123 at 48 kHz); then the same renders pinned to
     one processor (taskset -c 0), audio seconds per wall second;
  2. peak memory of the largest module's render, default and --true, at
     its own length and at --seconds 3600, and of the module that plays
     longest, at 30 s and at its whole length;
  3. the whole process for a song of one second (made here, and each
     program held to one second), the median of 11 runs each, interleaved;
  4. each target (2x xmp per CPU second, 1.5x on one core, 16 MB, 8 ms)
     and whether it is met;
  5. bench/live_cpu.py's rows (CPU of playing live), when that script is there.
"""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv):
    """(cpu s, wall s, peak KB, exit status) of one whole process. Started by
    posix_spawn (a vfork), so that the peak is the command's own, not this
    interpreter's as a forked copy would carry it through exec."""
    null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(null)
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def audio_seconds(path):
    """Seconds of 16-bit stereo audio in a WAV file (its header read for the rate)."""
    try:
        with open(path, "rb") as f:
            data = f.read(64)
            size = os.fstat(f.fileno()).st_size
    except OSError:
        return 0.0
    if len(data) < 44 or data[:4] != b"RIFF":
        return 0.0
    rate = struct.unpack("<I", data[24:28])[0]
    return (size - 44) / 4 / rate if rate else 0.0


def one_second_module(path):
    """One pattern of 64 rows at speed 1 and 160 BPM (15.625 ms a row): a song of 1.0 s, a note on its first row."""
    length = 2000
    data = bytes(int(90 * (1 - i / length)) * (1 if (i // 16) % 2 == 0 else -1) & 0xFF for i in range(length))
    header = b"one second".ljust(20, b"\0")
    header += b"tone".ljust(22, b"\0") + struct.pack(">HBBHH", length // 2, 0, 64, 0, 1)
    header += (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
    header += bytes([1, 127]) + bytes(128) + b"M.K."
    rows = []
    for row in range(64):
        cell = bytearray(16)
        if row == 0:
            cell[0:4] = bytes([0x10 | (428 >> 8), 428 & 0xFF, 0x0F, 0x01])  # C-2, sample 1, speed 1
            cell[4:8] = bytes([0, 0, 0x0F, 160])  # 160 BPM
        rows.append(bytes(cell))
    with open(path, "wb") as f:
        f.write(header + b"".join(rows) + data)


TARGET_CPU = 2.0     # audio per CPU second, times xmp's
TARGET_PINNED = 1.5  # audio per wall second on one core, times xmp's
TARGET_PEAK_MB = 16.0
TARGET_START_MS = 8.0


def verdict(ok):
    return "met" if ok else "NOT MET"


def main():
    args = sys.argv[1:]
    before = None
    if "--before" in args:
        i = args.index("--before")
        before = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    binary = os.path.abspath(args[0] if args else os.path.join(HERE, "..", "build-rel", "tarnwick"))
    rounds = int(args[1]) if len(args) > 1 else 3
    mods_dir = os.environ.get("TARNWICK_MODS_DIR", os.path.join(HERE, "..", "..", "shared", "mods"))
    modules = sorted(os.path.join(mods_dir, m) for m in os.listdir(mods_dir) if m.lower().endswith(".mod"))
    scratch = tempfile.mkdtemp(prefix="render-cost-")
    out = os.path.join(scratch, "out.wav")
    print(f"load average before: {open('/proc/loadavg').read().split()[:3]}")
    print(f"tarnwick: {binary}" + (f"\nbefore:   {before}" if before else ""))

    def xmp(module, rate, pin=(), seconds=0):
        limit = ["-t", str(seconds)] if seconds else []
        return [*pin, "xmp", "--quiet", "-d", "wav", "-f", str(rate), *limit, "-o", out, module]

    def openmpt(module, pin=(), seconds=0):
        copy = os.path.join(scratch, "peer.mod")
        with open(module, "rb") as src, open(copy, "wb") as dst:
            dst.write(src.read())
        limit = ["--end-time", str(seconds)] if seconds else []
        return [*pin, "openmpt123", "--quiet", "--render", "--no-float", "--samplerate", "48000", *limit, "--force", copy]

    def ours(program, module, pin=(), seconds=0, true=False):
        limit = ["--seconds", str(seconds)] if seconds else []
        return [*pin, program, "--render", out, *(["--true"] if true else []), *limit, module]

    def measure(argv, wav):
        if os.path.exists(wav):
            os.remove(wav)
        cpu, wall, peak, status = run(argv)
        return cpu, wall, peak, (audio_seconds(wav) if status == 0 else 0.0)

    peer_wav = os.path.join(scratch, "peer.mod.wav")
    # Every program of the comparison: name -> (argv for a module, pin, seconds; its file; the xmp it is held against).
    programs = {
        "tarnwick": (lambda m, pin, secs: ours(binary, m, pin, secs), out, "xmp 48k"),
        "tarnwick --true": (lambda m, pin, secs: ours(binary, m, pin, secs, True), out, "xmp 44.1k"),
    }
    if before:
        programs["before"] = (lambda m, pin, secs: ours(before, m, pin, secs), out, "xmp 48k")
        programs["before --true"] = (lambda m, pin, secs: ours(before, m, pin, secs, True), out, "xmp 44.1k")
    programs["xmp 48k"] = (lambda m, pin, secs: xmp(m, 48000, pin, secs), out, None)
    programs["xmp 44.1k"] = (lambda m, pin, secs: xmp(m, 44100, pin, secs), out, None)
    programs["openmpt123"] = (lambda m, pin, secs: openmpt(m, pin, secs), peer_wav, None)
    names = list(programs)

    # Each song's length: the shortest of the programs' own (a song that
    # jumps back plays for ever in one, once in another), in whole seconds;
    # every program then renders that long.
    jobs = {}
    left_out = []
    for m in modules:
        lengths = [measure(programs[n][0](m, (), 0), programs[n][1])[3] for n in names]
        if min(lengths) < 1:
            refused = [n for n, x in zip(names, lengths) if x < 1]
            left_out.append((os.path.basename(m), "no audio from " + ", ".join(refused)))
            continue
        jobs[m] = int(min(lengths))
    pinned = [("", ()), (" (taskset -c 0)", ("taskset", "-c", "0"))]
    totals = {(p, n): [0.0, 0.0, 0.0] for p, _ in pinned for n in names}  # cpu, wall, audio
    kept = {}
    for r in range(rounds):
        for m, secs in jobs.items():
            if kept.get(m) is False:
                continue
            for label, pin in pinned:
                row = {n: measure(programs[n][0](m, pin, secs), programs[n][1]) for n in names}
                lengths = [row[n][3] for n in names]
                if min(lengths) <= 0 or max(lengths) > 1.01 * min(lengths):
                    kept[m] = False
                    left_out.append((os.path.basename(m), "lengths " + ", ".join(f"{n} {x:.1f} s" for n, x in zip(names, lengths))))
                    break
                kept[m] = True
                for n in names:
                    t = totals[(label, n)]
                    t[0] += row[n][0]
                    t[1] += row[n][1]
                    t[2] += row[n][3]
    counted = [m for m, k in kept.items() if k]
    print(f"\n1. audio seconds per CPU second (every thread) and per wall second, {len(counted)} modules of equal length, {rounds} rounds")
    for name, why in left_out:
        print(f"   left out: {name}: {why}")
    print(f"   {'program':<32} {'audio s':>8} {'cpu s':>7} {'audio/cpu':>10} {'audio/wall':>11} {'cpu vs xmp':>11} {'vs openmpt':>11} {'wall vs xmp':>12}")
    figures = {}
    for label, _ in pinned:
        for n in names:
            cpu, wall, audio = totals[(label, n)]
            ref = totals[(label, programs[n][2] or n)]
            mpt = totals[(label, "openmpt123")]
            per_cpu = audio / cpu if cpu else 0
            vs_cpu = per_cpu / (ref[2] / ref[0]) if ref[0] else 0
            vs_mpt = per_cpu / (mpt[2] / mpt[0]) if mpt[0] else 0
            vs_wall = (audio / wall) / (ref[2] / ref[1]) if wall and ref[1] else 0
            figures[(label, n)] = (vs_cpu, vs_wall)
            print(f"   {n + label:<32} {audio:8.0f} {cpu:7.3f} {per_cpu:10.0f} {audio / wall if wall else 0:11.0f}"
                  f" {vs_cpu:10.2f}x {vs_mpt:10.2f}x {vs_wall:11.2f}x")

    big = max(modules, key=os.path.getsize)
    print(f"\n2. peak memory (MB), the largest module ({os.path.basename(big)}), median of {rounds}")
    cases = [
        ("tarnwick", [binary, "--render", out, big], out),
        ("tarnwick --seconds 3600", [binary, "--render", out, "--seconds", "3600", big], out),
        ("tarnwick --true", [binary, "--render", out, "--true", big], out),
        ("tarnwick --true --seconds 3600", [binary, "--render", out, "--true", "--seconds", "3600", big], out),
    ]
    if before:
        cases += [("before", [before, "--render", out, big], out),
                  ("before --true", [before, "--render", out, "--true", big], out)]
    cases += [("xmp 48k", xmp(big, 48000), out), ("openmpt123", openmpt(big), peer_wav)]
    # The largest module ends within minutes, whatever --seconds says: the
    # song that plays longest shows that the peak does not grow with the
    # length, at 30 s and at its whole length.
    longest = max(jobs, key=jobs.get) if jobs else big
    name = os.path.basename(longest)
    for secs, limit in ((30, ["--seconds", "30"]), (jobs.get(longest, 0), [])):
        cases += [(f"tarnwick {name} {secs} s", [binary, "--render", out, *limit, longest], out),
                  (f"tarnwick --true {name} {secs} s", [binary, "--render", out, "--true", *limit, longest], out)]
    # The peak through GNU time, a small process of its own: a process keeps
    # the peak of what it was before exec, and a copy of this interpreter is large.
    peaks = {n: [] for n, _, _ in cases}
    memory = os.path.join(scratch, "peak")
    for r in range(rounds):
        for n, argv, wav in cases:
            audio = measure(["/usr/bin/time", "-f", "%M", "-o", memory, *argv], wav)[3]
            with open(memory) as f:
                peaks[n].append((int(f.read().split()[-1]) / 1024, audio))
    for n, _, _ in cases:
        peak = statistics.median(p for p, _ in peaks[n])
        target = f"  target <= {TARGET_PEAK_MB:.0f} MB: {verdict(peak <= TARGET_PEAK_MB)}" if n.startswith("tarnwick") else ""
        print(f"   {n:<48} {peak:6.1f} MB  ({statistics.median(a for _, a in peaks[n]):.0f} s of audio){target}")

    song = os.path.join(scratch, "one-second.mod")
    one_second_module(song)
    starts = [
        ("tarnwick", [binary, "--render", out, "--seconds", "1", song], out),
        ("tarnwick --true", [binary, "--render", out, "--true", "--seconds", "1", song], out),
    ]
    if before:
        starts += [("before", [before, "--render", out, "--seconds", "1", song], out),
                   ("before --true", [before, "--render", out, "--true", "--seconds", "1", song], out)]
    starts += [("xmp 48k", xmp(song, 48000, seconds=1), out), ("openmpt123", openmpt(song, seconds=1), peer_wav)]
    walls = {n: [] for n, _, _ in starts}
    for r in range(12):
        for n, argv, wav in starts:
            cpu, wall, peak, audio = measure(argv, wav)
            if r:  # the first round warms the caches
                walls[n].append((wall, cpu, audio))
    print("\n3. a song of one second as a whole process, median of 11 (ms)")
    for n, _, _ in starts:
        w = walls[n]
        ms = 1000 * statistics.median(x for x, _, _ in w)
        target = f"  target <= {TARGET_START_MS:.0f} ms: {verdict(ms <= TARGET_START_MS)}" if n.startswith("tarnwick") else ""
        print(f"   {n:<20} wall {ms:6.1f}  cpu {1000 * statistics.median(c for _, c, _ in w):6.1f}"
              f"  ({statistics.median(a for _, _, a in w):.2f} s of audio){target}")

    print("\n4. targets against xmp (section 1)")
    for n in ("tarnwick", "tarnwick --true"):
        vs_cpu = figures[("", n)][0]
        vs_pinned = figures[(pinned[1][0], n)][1]
        print(f"   {n:<20} audio per CPU second {vs_cpu:5.2f}x xmp (target {TARGET_CPU}x): {verdict(vs_cpu >= TARGET_CPU)};"
              f"  one core, per wall second {vs_pinned:5.2f}x (target {TARGET_PINNED}x): {verdict(vs_pinned >= TARGET_PINNED)}")

    live = os.path.join(HERE, "live_cpu.py")
    if os.path.exists(live):
        print("\n5. playing live (bench/live_cpu.py)")
        done = subprocess.run([sys.executable, live, binary, *(["--old", before] if before else [])],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in done.stdout.splitlines():
            print("   " + line)
        if done.returncode:
            print(f"   (live_cpu.py ended with status {done.returncode})")
    else:
        print("\n5. playing live: bench/live_cpu.py is not in this tree, no rows")
    print(f"\nload average after: {open('/proc/loadavg').read().split()[:3]}")
    for f in os.listdir(scratch):
        os.remove(os.path.join(scratch, f))
    os.rmdir(scratch)


if __name__ == "__main__":
    main()
