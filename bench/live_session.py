#!/usr/bin/python3
"""Runs tarnwick on a pseudo-terminal, as a user meets it, and measures it.

  live_session.py startup BIN MODULE [RUNS] [dummy|disk|none] [OTHER_BIN]
      exec to first complete main screen: the last byte the program writes
      before it waits for input (nothing more for QUIET_S), with the
      information panel shown; median of RUNS. With OTHER_BIN, the two are
      run in turn (A B A B ...) and the ratio of each pair is given too.
      Pin to a processor from outside (taskset -c N live_session.py ...).
  live_session.py idle BIN MODULE SECONDS [dummy|none]
      CPU of the whole process (every thread) on the main screen, and the
      wakeups per second of each thread (voluntary + involuntary switches).
  live_session.py capture BIN MODULE OUT.f32 SECONDS [disk|pulse]
      plays the whole song ("Entire Song") into OUT.f32 (48 kHz stereo
      float) while a key that the player ignores is sent every 10 ms, then
      ends the program. "disk" (the default) is the SDL disk driver, which
      paces itself by sleeping and so runs a few per cent off real time;
      "pulse" plays through a PulseAudio server (PULSE_SERVER) into a null
      sink, paced by a real-time clock, and records that sink's monitor.
"""
import os
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import fcntl
import subprocess
import time

CFG = b"31,30,31\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n"


def fork_on_pty(rows=50, cols=80):
    """As pty.fork(), with the terminal's size set before the child exists,
    so the program never reads a size that is not set yet."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        if slave > 2:
            os.close(slave)
        return 0, -1
    os.close(slave)
    return pid, master


def spawn(binary, module, env_extra, cfg=CFG):
    work = tempfile.mkdtemp(prefix="tw-live-")
    shutil.copy(module, work)
    with open(os.path.join(work, "TARNWICK.CFG"), "wb") as f:
        f.write(cfg)
    env = dict(os.environ, TERM="xterm-256color", **env_extra)
    env.pop("COLORTERM", None)
    t0 = time.monotonic()
    binary = os.path.abspath(binary)  # the child changes directory first
    pid, fd = fork_on_pty(50, 80)
    if pid == 0:
        try:
            os.chdir(work)
            os.execve(binary, [binary, os.path.basename(module)], env)
        finally:
            os._exit(127)
    return pid, fd, work, t0


def drain(fd, timeout):
    data = b""
    r, _, _ = select.select([fd], [], [], timeout)
    if r:
        try:
            data = os.read(fd, 65536)
        except OSError:
            pass
    return data


def answer_queries(fd, chunk):
    # Device attributes, so the program does not wait for a reply that never comes.
    if b"\x1b[c" in chunk:
        os.write(fd, b"\x1b[?62;22c")


def finish(pid, fd, work):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    end = time.monotonic() + 3
    while time.monotonic() < end:
        drain(fd, 0.05)
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done:
            break
    else:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    os.close(fd)
    shutil.rmtree(work, ignore_errors=True)


def wait_main_screen(fd, t0, limit=10.0):
    """Time (from t0) of the last byte of the first frame with the information panel."""
    seen = b""
    last = None
    while time.monotonic() - t0 < limit:
        chunk = drain(fd, 0.05 if last else 0.5)
        if chunk:
            answer_queries(fd, chunk)
            seen += chunk
            if b"Total Samples:" in seen:
                last = time.monotonic()
        elif last:
            return last - t0
    raise SystemExit("no main screen within %g s" % limit)


def cpu_seconds(pid):
    """CPU time of every thread of the process so far, to the nanosecond."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total * 1e-9


# Silence that ends the start-up: far longer than any pause inside it on a
# loaded machine, so a slow step is counted rather than cut off.
QUIET_S = 0.5


def first_complete_frame(fd, t0, pid, limit=10.0):
    """Time (from t0) of the last byte written before the program goes quiet,
    and the process's CPU time read as that byte came."""
    seen = b""
    last = None
    cpu = 0.0
    while time.monotonic() - t0 < limit:
        chunk = drain(fd, QUIET_S if last else 1.0)
        if chunk:
            last = time.monotonic()
            cpu = cpu_seconds(pid)
            answer_queries(fd, chunk)
            seen += chunk
        elif last and b"Total Samples:" in seen:
            return last - t0, cpu
    raise SystemExit("no main screen within %g s" % limit)


def audio_env(audio):
    if audio == "none":
        return {"SDL_AUDIODRIVER": "tarnwick-none"}
    if audio == "disk":
        return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "/dev/null"}
    return {"SDL_AUDIODRIVER": audio}


def startup(binary, module, runs=7, audio="dummy", other=None):
    env = audio_env(audio)
    bins = [binary] + ([other] if other else [])
    times = {b: [] for b in bins}
    cpu = {b: [] for b in bins}
    for _ in range(runs):
        for b in bins:
            pid, fd, work, t0 = spawn(b, module, env)
            # The CPU time is the start-up's work, where the wall time is
            # stretched by whatever else the machine runs.
            wall, used = first_complete_frame(fd, t0, pid)
            times[b].append(wall)
            cpu[b].append(used)
            finish(pid, fd, work)
    median = lambda v: sorted(v)[len(v) // 2]
    for b in bins:
        v = sorted(times[b])
        print("start to first frame, audio %s, %s: median %.1f ms (min %.1f, max %.1f, %d runs); cpu median %.1f ms"
              % (audio, os.path.basename(b), 1000 * median(v), 1000 * v[0], 1000 * v[-1], runs, 1000 * median(cpu[b])))
    if other:
        ratios = [a / o for a, o in zip(times[binary], times[other])]
        print("  ratio %s / %s, pair by pair: median %.2f (min %.2f, max %.2f)"
              % (os.path.basename(binary), os.path.basename(other), median(ratios), min(ratios), max(ratios)))


def task_files(pid, names=("stat", "status")):
    """{tid: (thread name, {file name: text})} of each thread still there."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            files = {}
            for n in names:
                with open(base + n) as f:
                    files[n] = f.read()
        except OSError:
            continue
        stat = files["stat"]
        out[tid] = (stat[stat.index("(") + 1:stat.rindex(")")], files)
    return out


def thread_stats(pid):
    out = {}
    hz = os.sysconf("SC_CLK_TCK")
    for tid, (name, files) in task_files(pid).items():
        stat, status = files["stat"], files["status"]
        fields = stat[stat.rindex(")") + 2:].split()
        cpu = (int(fields[11]) + int(fields[12])) / hz
        switches = 0
        for line in status.splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
        out[tid] = (name, cpu, switches)
    return out


def idle(binary, module, seconds, audio="dummy"):
    env = audio_env(audio)
    pid, fd, work, t0 = spawn(binary, module, env)
    wait_main_screen(fd, t0)
    end = time.monotonic() + 2
    while time.monotonic() < end:
        drain(fd, 0.1)
    a = thread_stats(pid)
    ta = time.monotonic()
    end = ta + seconds
    while time.monotonic() < end:
        drain(fd, 0.5)
    b = thread_stats(pid)
    span = time.monotonic() - ta
    total = sum(b[t][1] - a[t][1] for t in b if t in a)
    print("idle, audio %s: whole process %.3f%% of a core over %.0f s" % (audio, 100 * total / span, span))
    for t in sorted(b, key=int):
        if t in a:
            print("  thread %-16s cpu %.3f%%  wakeups %.1f/s" % (
                b[t][0], 100 * (b[t][1] - a[t][1]) / span, (b[t][2] - a[t][2]) / span))
    finish(pid, fd, work)


def capture(binary, module, out, seconds, via="disk"):
    if via == "disk":
        env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": out}
        recorder = None
    else:
        # The recorder starts first: every frame the sink plays is kept.
        env = {"SDL_AUDIODRIVER": "pulseaudio"}
        recorder = subprocess.Popen(
            ["parec", "--device=" + os.environ.get("TARNWICK_SINK", "capture") + ".monitor", "--raw",
             "--format=float32le", "--rate=48000", "--channels=2", "--latency-msec=10"],
            stdout=open(out, "wb"), stderr=subprocess.DEVNULL)
        # A new stream can take a second or more to start flowing: the
        # program starts once the recorder is really recording.
        end = time.monotonic() + 5
        while time.monotonic() < end and (not os.path.exists(out) or os.path.getsize(out) < 48000 * 8 // 10):
            time.sleep(0.05)
        time.sleep(0.2)
    pid, fd, work, t0 = spawn(binary, module, env)
    wait_main_screen(fd, t0)
    os.write(fd, b"\x1bp")
    time.sleep(0.3)
    os.write(fd, b"e")
    start = time.monotonic()
    sent = 0
    while time.monotonic() - start < seconds:
        os.write(fd, b"x")
        sent += 1
        drain(fd, 0.01)
    finish(pid, fd, work)
    if recorder:
        time.sleep(0.2)
        recorder.terminate()
        recorder.wait()
    print("captured %.0f s into %s through %s, %d keys sent" % (seconds, out, via, sent))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "startup":
        startup(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 7,
                sys.argv[5] if len(sys.argv) > 5 else "dummy", sys.argv[6] if len(sys.argv) > 6 else None)
    elif cmd == "idle":
        idle(sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else "dummy")
    elif cmd == "capture":
        capture(sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]),
                sys.argv[6] if len(sys.argv) > 6 else "disk")
    else:
        raise SystemExit(__doc__)
