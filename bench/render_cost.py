#!/usr/bin/python3
"""What a render costs, beside xmp and openmpt123 in the same run: CPU
seconds per audio second, the wall figure on one core, peak memory and the
start of a whole process.

  render_cost.py [BINARY] [ROUNDS]     (build-rel/tarnwick, 3 rounds)

Modules come from TARNWICK_MODS_DIR (default ../shared/mods). Each module is
rendered by every program in turn, round after round (A B C ... A B C ...),
so a machine that slows down slows all alike; CPU, wall time and peak memory
are the kernel's own figures for each finished process (wait4; the peaks
through GNU time). Only songs of equal length count: each module is first
rendered by each program as far as it plays it, then all render the
shortest of those lengths in whole seconds (--seconds, xmp -t, openmpt123
--end-time); a module a program refuses, or whose files still differ in
length by more than 1 %, is left out of the sums and named.

The figures:
  1. audio seconds per CPU second, summed over the modules, for Tarnwick's
     default player (48 kHz) and True Playback (44.1 kHz) against xmp at the
     same rate and openmpt123 at 48 kHz; then the same renders pinned to one
     processor (taskset -c 0), audio seconds per wall second;
  2. peak memory of the largest module's render, default and --true, at
     its own length and at --seconds 3600;
  3. the whole process for a song of one second (made here, and each
     program held to one second), the median of 11 runs each, interleaved.
"""
import os
import statistics
import struct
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


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-rel", "tarnwick"))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    mods_dir = os.environ.get("TARNWICK_MODS_DIR", os.path.join(HERE, "..", "..", "shared", "mods"))
    modules = sorted(os.path.join(mods_dir, m) for m in os.listdir(mods_dir) if m.lower().endswith(".mod"))
    scratch = tempfile.mkdtemp(prefix="render-cost-")
    out = os.path.join(scratch, "out.wav")
    print(f"load average before: {open('/proc/loadavg').read().split()[:3]}")

    def xmp(module, rate, pin=(), seconds=0):
        limit = ["-t", str(seconds)] if seconds else []
        return [*pin, "xmp", "--quiet", "-d", "wav", "-f", str(rate), *limit, "-o", out, module]

    def openmpt(module, pin=(), seconds=0):
        copy = os.path.join(scratch, "peer.mod")
        with open(module, "rb") as src, open(copy, "wb") as dst:
            dst.write(src.read())
        limit = ["--end-time", str(seconds)] if seconds else []
        return [*pin, "openmpt123", "--quiet", "--render", "--no-float", "--samplerate", "48000", *limit, "--force", copy]

    def measure(argv, wav):
        if os.path.exists(wav):
            os.remove(wav)
        cpu, wall, peak, status = run(argv)
        return cpu, wall, peak, (audio_seconds(wav) if status == 0 else 0.0)

    # Each song's length: the shortest of the programs' own (a song that
    # jumps back plays for ever in one, once in another), in whole seconds;
    # every program then renders that long.
    peer_wav = os.path.join(scratch, "peer.mod.wav")
    jobs = {}
    left_out = []
    for m in modules:
        lengths = [measure(argv, wav)[3] for argv, wav in (
            (xmp(m, 48000), out), (openmpt(m), peer_wav),
            ([binary, "--render", out, m], out), ([binary, "--render", out, "--true", m], out))]
        if min(lengths) < 1:
            left_out.append((os.path.basename(m), "a program wrote nothing"))
            continue
        jobs[m] = int(min(lengths))
    names = ["tarnwick", "xmp 48k", "tarnwick --true", "xmp 44.1k", "openmpt123"]
    pinned = [("", ()), (" (taskset -c 0)", ("taskset", "-c", "0"))]
    totals = {(p, n): [0.0, 0.0, 0.0] for p, _ in pinned for n in names}  # cpu, wall, audio
    kept = {}
    for r in range(rounds):
        for m, secs in jobs.items():
            if kept.get(m) is False:
                continue
            for label, pin in pinned:
                limit = ["--seconds", str(secs)]
                row = {
                    "tarnwick": measure([*pin, binary, "--render", out, *limit, m], out),
                    "xmp 48k": measure(xmp(m, 48000, pin, secs), out),
                    "tarnwick --true": measure([*pin, binary, "--render", out, "--true", *limit, m], out),
                    "xmp 44.1k": measure(xmp(m, 44100, pin, secs), out),
                    "openmpt123": measure(openmpt(m, pin, secs), peer_wav),
                }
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
    print(f"\n1. audio seconds per CPU second (and per wall second), {len(counted)} modules of equal length, {rounds} rounds")
    for name, why in left_out:
        print(f"   left out: {name}: {why}")
    print(f"   {'program':<30} {'audio s':>9} {'cpu s':>8} {'audio/cpu':>10} {'audio/wall':>11} {'cpu vs xmp':>11} {'wall vs xmp':>12}")
    for label, _ in pinned:
        for n in names:
            cpu, wall, audio = totals[(label, n)]
            ref = totals[(label, "xmp 44.1k" if n == "tarnwick --true" else "xmp 48k")]
            vs_cpu = (audio / cpu) / (ref[2] / ref[0]) if cpu and ref[0] else 0
            vs_wall = (audio / wall) / (ref[2] / ref[1]) if wall and ref[1] else 0
            print(f"   {n + label:<30} {audio:9.0f} {cpu:8.3f} {audio / cpu if cpu else 0:10.0f} {audio / wall if wall else 0:11.0f} {vs_cpu:10.2f}x {vs_wall:11.2f}x")

    big = max(modules, key=os.path.getsize)
    print(f"\n2. peak memory (MB), the largest module ({os.path.basename(big)}), median of {rounds}")
    cases = [
        ("tarnwick", [binary, "--render", out, big], out),
        ("tarnwick --seconds 3600", [binary, "--render", out, "--seconds", "3600", big], out),
        ("tarnwick --true", [binary, "--render", out, "--true", big], out),
        ("tarnwick --true --seconds 3600", [binary, "--render", out, "--true", "--seconds", "3600", big], out),
        ("xmp 48k", xmp(big, 48000), out),
        ("openmpt123", openmpt(big), peer_wav),
    ]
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
        print(f"   {n:<32} {statistics.median(p for p, _ in peaks[n]):6.1f} MB  ({statistics.median(a for _, a in peaks[n]):.0f} s of audio)")

    song = os.path.join(scratch, "one-second.mod")
    one_second_module(song)
    starts = [
        ("tarnwick", [binary, "--render", out, "--seconds", "1", song], out),
        ("tarnwick --true", [binary, "--render", out, "--true", "--seconds", "1", song], out),
        ("xmp 48k", xmp(song, 48000, seconds=1), out),
        ("openmpt123", openmpt(song, seconds=1), peer_wav),
    ]
    walls = {n: [] for n, _, _ in starts}
    for r in range(12):
        for n, argv, wav in starts:
            cpu, wall, peak, audio = measure(argv, wav)
            if r:  # the first round warms the caches
                walls[n].append((wall, cpu, audio))
    print("\n3. a song of one second as a whole process, median of 11 (ms)")
    for n, _, _ in starts:
        w = walls[n]
        print(f"   {n:<20} wall {1000 * statistics.median(x for x, _, _ in w):6.1f}  cpu {1000 * statistics.median(c for _, c, _ in w):6.1f}"
              f"  ({statistics.median(a for _, _, a in w):.2f} s of audio)")
    print(f"\nload average after: {open('/proc/loadavg').read().split()[:3]}")
    for f in os.listdir(scratch):
        os.remove(os.path.join(scratch, f))
    os.rmdir(scratch)


if __name__ == "__main__":
    main()
