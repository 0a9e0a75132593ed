#!/usr/bin/python3
"""Start (exec) to the first complete frame of the window, on a virtual X
display (Xvfb).

  window_first_frame.py BIN [OTHER_BIN] [RUNS] [MODULE]

Runs BIN --window MODULE (the demo module by default) with SDL's dummy audio
driver and watches the window through the X DAMAGE extension: the first
complete frame is the last drawing before the window stays unchanged for
QUIET_S (the main screen shows no blinking cursor). Median of RUNS (11);
with OTHER_BIN the two run in turn (A B A B ...), with the ratio pair by pair.
Needs Xvfb and the X libraries (libx11-6, libxdamage1); no Python modules
beyond the standard ones.
"""
import ctypes
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

CFG = b"31,30,31\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n"
QUIET_S = 0.5
CREATE_NOTIFY = 16
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
DAMAGE_REPORT_RAW_RECTANGLES = 0

x11 = ctypes.CDLL("libX11.so.6")
xdamage = ctypes.CDLL("libXdamage.so.1")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
# A window gone before it is watched (SDL opens and closes some as it starts)
# is an error to ignore, not one to end on as Xlib would.
ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
IGNORE_ERRORS = ErrorHandler(lambda display, error: 0)
x11.XSetErrorHandler.argtypes = [ErrorHandler]
x11.XSetErrorHandler.restype = ctypes.c_void_p
x11.XSetErrorHandler(IGNORE_ERRORS)


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=[w], stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 64)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def first_frame(binary, module, display):
    """Seconds from exec to the last drawing before the window goes quiet, and
    how many damage reports (drawings, or parts of one) came up to it."""
    dpy = None
    for _ in range(100):
        dpy = x11.XOpenDisplay(display.encode())
        if dpy:
            break
        time.sleep(0.02)
    if not dpy:
        raise SystemExit("cannot open display " + display)
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not xdamage.XDamageQueryExtension(dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
        raise SystemExit("the X server has no DAMAGE extension")
    # Every window the program creates is seen as it is created, before
    # anything can be drawn in it.
    x11.XSelectInput(dpy, x11.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
    x11.XSync(dpy, 0)
    work = tempfile.mkdtemp(prefix="tw-window-")
    shutil.copy(module, work)
    with open(os.path.join(work, "TARNWICK.CFG"), "wb") as f:
        f.write(CFG)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    event = (ctypes.c_long * 24)()
    fd = x11.XConnectionNumber(dpy)
    t0 = time.monotonic()
    program = subprocess.Popen([binary, "--window", os.path.basename(module)], cwd=work, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    last, drawings = None, 0
    try:
        while time.monotonic() - t0 < 10:
            if not x11.XPending(dpy):
                ready, _, _ = select.select([fd], [], [], QUIET_S if last else 1.0)
                if not ready and last:
                    return last - t0, drawings
            while x11.XPending(dpy):
                x11.XNextEvent(dpy, event)
                kind = event[0] & 0xFFFFFFFF
                if kind == CREATE_NOTIFY:
                    xdamage.XDamageCreate(dpy, event[5], DAMAGE_REPORT_RAW_RECTANGLES)
                    x11.XFlush(dpy)
                elif kind == event_base.value:
                    last = time.monotonic()
                    drawings += 1
        raise SystemExit("no quiet window within 10 s")
    finally:
        program.terminate()
        program.wait()
        x11.XCloseDisplay(dpy)
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    binary = os.path.realpath(sys.argv[1])
    other = os.path.realpath(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else None
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 11
    module = sys.argv[4] if len(sys.argv) > 4 else os.path.join(here, "..", "examples", "demo.mod")
    if not shutil.which("Xvfb"):
        raise SystemExit("Xvfb is not installed (apt-get install xvfb)")
    xvfb, display = start_xvfb()
    bins = [binary] + ([other] if other else [])
    times = {b: [] for b in bins}
    counts = {b: [] for b in bins}
    try:
        for _ in range(runs):
            for b in bins:
                t, n = first_frame(b, module, display)
                times[b].append(t)
                counts[b].append(n)
    finally:
        xvfb.terminate()
        xvfb.wait()
    median = lambda v: sorted(v)[len(v) // 2]
    print("== window: start to first complete frame; load average %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    for b in bins:
        v = sorted(times[b])
        print("%s: median %.1f ms (min %.1f, max %.1f, %d runs); damage reports: median %d"
              % (os.path.basename(b), 1000 * median(v), 1000 * v[0], 1000 * v[-1], runs, median(counts[b])))
    if other:
        ratios = [a / o for a, o in zip(times[binary], times[other])]
        print("  ratio %s / %s, pair by pair: median %.3f (min %.3f, max %.3f)"
              % (os.path.basename(binary), os.path.basename(other), median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
