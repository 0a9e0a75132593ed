#!/usr/bin/python3
"""Key handling of tarnwick as a user meets it, on a pseudo-terminal.

  keys_figures.py BIN [MODULE] [TRIES]

Prints one table:
  a  CPU of the whole process (every thread, from schedstat) while a song
     plays, with no key and with a key held at 30/s (the 15-key buffer full)
  b  Escape to the screen showing playback stopped, with no key, a key held
     at 30/s, keys at 100/s and keys at 100/s with the Escape written together
     with one of them: median and max over TRIES, in ms and in rows
  c  a held arrow key: moves made after its release on the main screen, and
     where each press is refused with a 55 ms beep, the time until the
     program answers the next key after the release
  d  a 200-character path pasted into File > Open (plain and bracketed): the
     name field keeps its 50 in order, and the next key is answered; a
     50-character path pasted, then Enter, opens the module
  e  1,000 and 10,000 keys that the full name field refuses, pasted: bells
     written, and the time until the program answers the next key
  f  Alt+C, a right press, n, a right press, Ctrl+G, x, blank, quote, Alt+P
     and twenty j written at once 2 s after start: keys and a click after it

A lone ESC is the Escape key once the terminal has sent nothing after it for
the program's Alt timeout (30 ms); an ESC with a key right after it is
Alt+that key, which stops playback as Escape does. The keys that load the
input go on at their rate after the Escape, so at 30/s the Escape mostly
stands alone (and the figure includes the 30-ms wait), at 100/s the next key
often comes within the timeout, and in the last case it always does.
Playback runs on the SDL disk driver into /dev/null.
"""
import os
import re
import select
import shutil
import signal
import statistics
import sys
import tempfile
import time

from live_session import fork_on_pty

CFG = b"31,30,31\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n"
ROWS, COLS = 50, 80
PATTERN_TOP, PATTERN_BOTTOM = 9, 45  # screen rows (0-based) of the Patterns pane's rows


class Screen:
    """Just enough of a terminal for what the program writes: cursor moves,
    text, the background of each cell, line insert/delete in a region."""

    CSI = re.compile(rb"\x1b\[([0-9;?<>=$]*)([ -/]*)([@-~])")

    def __init__(self):
        self.text = [[" "] * COLS for _ in range(ROWS)]
        self.bg = [[0] * COLS for _ in range(ROWS)]
        self.row = self.col = 0
        self.top, self.bottom = 0, ROWS - 1
        self.cur_bg = 0
        self.rest = b""
        self.bells = 0
        self.queries = 0  # device attributes asked

    def feed(self, data):
        data = self.rest + data
        self.rest = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                if i + 1 >= n:
                    self.rest = data[i:]
                    return
                nxt = data[i + 1]
                if nxt == ord("["):
                    m = self.CSI.match(data, i)
                    if not m:
                        if n - i < 64:
                            self.rest = data[i:]
                            return
                        i += 2
                        continue
                    self.csi(m.group(1).decode(), m.group(3).decode())
                    i = m.end()
                elif nxt in (ord("P"), ord("]")):  # control strings: skipped
                    end = min([e for e in (data.find(b"\x1b\\", i), data.find(b"\x07", i)) if e >= 0] or [-1])
                    if end < 0:
                        self.rest = data[i:]
                        return
                    i = end + (2 if data[end] == 0x1B else 1)
                else:
                    i += 2
                continue
            if b == 0x07:
                self.bells += 1
            elif b == 0x0D:
                self.col = 0
            elif b == 0x0A:
                self.row = min(self.row + 1, ROWS - 1)
            elif b == 0x08:
                self.col = max(self.col - 1, 0)
            elif b >= 0x20:
                size = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if i + size > n:
                    self.rest = data[i:]
                    return
                ch = data[i:i + size].decode("utf-8", "replace")
                self.text[self.row][self.col] = ch
                self.bg[self.row][self.col] = self.cur_bg
                self.col = min(self.col + 1, COLS - 1)
                i += size
                continue
            i += 1

    def csi(self, params, final):
        if params.startswith("?") or params.startswith(">") or params.startswith("<"):
            return
        nums = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        arg = lambda k, d=1: nums[k] if len(nums) > k and nums[k] else d
        if final in "Hf":
            self.row, self.col = min(arg(0) - 1, ROWS - 1), min(arg(1) - 1, COLS - 1)
        elif final == "C":
            self.col = min(self.col + arg(0), COLS - 1)
        elif final == "D":
            self.col = max(self.col - arg(0), 0)
        elif final == "G":
            self.col = min(arg(0) - 1, COLS - 1)
        elif final == "d":
            self.row = min(arg(0) - 1, ROWS - 1)
        elif final == "J" and arg(0, 0) == 2:
            for r in range(ROWS):
                self.text[r] = [" "] * COLS
                self.bg[r] = [self.cur_bg] * COLS
        elif final == "r":
            self.top, self.bottom = arg(0) - 1, arg(1, ROWS) - 1
            self.row = self.col = 0
        elif final in "ML":
            k = arg(0)
            for _ in range(k):
                if final == "M":
                    del self.text[self.row], self.bg[self.row]
                    self.text.insert(self.bottom, [" "] * COLS)
                    self.bg.insert(self.bottom, [self.cur_bg] * COLS)
                else:
                    del self.text[self.bottom], self.bg[self.bottom]
                    self.text.insert(self.row, [" "] * COLS)
                    self.bg.insert(self.row, [self.cur_bg] * COLS)
        elif final == "c":
            self.queries += 1
        elif final == "m":
            self.sgr(nums or [0])

    def sgr(self, nums):
        k = 0
        while k < len(nums):
            v = nums[k]
            if v == 0:
                self.cur_bg = 0
            elif v == 48 and k + 2 < len(nums) and nums[k + 1] == 5:
                self.cur_bg = 1000 + nums[k + 2]
                k += 2
            elif v == 48 and k + 4 < len(nums) and nums[k + 1] == 2:
                self.cur_bg = (nums[k + 2] << 16) | (nums[k + 3] << 8) | nums[k + 4]
                k += 4
            elif v in (38,) and k + 1 < len(nums):
                k += 2 if nums[k + 1] == 5 else 4
            elif 40 <= v <= 47 or 100 <= v <= 107:
                self.cur_bg = 2000 + v
            k += 1

    def line(self, r):
        return "".join(self.text[r])

    def contains(self, s):
        return any(s in self.line(r) for r in range(ROWS))

    def playing(self):
        # The Patterns pane has the focus frame (double lines) only when not playing.
        return self.text[8][0] == "\u250c"

    def stopped(self):
        return self.text[8][0] == "\u2554"

    def pattern_cursor(self):
        """The number of the Patterns pane's highlighted row (cursor or row playing)."""
        bgs = [self.bg[r][1] for r in range(PATTERN_TOP, PATTERN_BOTTOM + 1)]
        common = statistics.mode(bgs)
        odd = [r for r, b in zip(range(PATTERN_TOP, PATTERN_BOTTOM + 1), bgs) if b != common]
        if len(odd) != 1:
            return None
        label = self.line(odd[0])[1:3]
        return int(label) if label.isdigit() else None


class Session:
    def __init__(self, binary, module, copies=()):
        self.work = tempfile.mkdtemp(prefix="tw-keys-")
        shutil.copy(module, self.work)
        for rel in copies:  # further copies of the module, by path in the work directory
            os.makedirs(os.path.dirname(os.path.join(self.work, rel)), exist_ok=True)
            shutil.copy(module, os.path.join(self.work, rel))
        with open(os.path.join(self.work, "TARNWICK.CFG"), "wb") as f:
            f.write(CFG)
        env = dict(os.environ, TERM="xterm-256color", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
        env.pop("COLORTERM", None)
        self.screen = Screen()
        self.start = time.monotonic()
        self.pid, self.fd = fork_on_pty(ROWS, COLS)
        if self.pid == 0:
            os.chdir(self.work)
            os.execve(binary, [binary, os.path.basename(module)], env)
        self.answered = 0
        if not self.wait(lambda s: s.contains("Total Samples:"), 10):
            raise SystemExit("no main screen within 10 s")
        self.quiet()

    def pump(self, timeout):
        """Reads what the program wrote within timeout; True when something came."""
        r, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not r:
            return False
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            return False
        self.screen.feed(data)
        while self.answered < self.screen.queries:
            os.write(self.fd, b"\x1b[?62;22c")
            self.answered += 1
        return True

    def wait(self, cond, limit, step=0.005):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if cond(self.screen):
                return True
            self.pump(min(step, end - time.monotonic()))
        return cond(self.screen)

    def quiet(self, gap=0.3, limit=15):
        """Reads until the program has written nothing for gap seconds."""
        end = time.monotonic() + limit
        last = time.monotonic()
        while time.monotonic() < end and time.monotonic() - last < gap:
            if self.pump(gap):
                last = time.monotonic()

    def send(self, data):
        view = memoryview(data)
        while view:
            try:
                n = os.write(self.fd, view)
                view = view[n:]
            except BlockingIOError:
                pass
            if view:
                self.pump(0.001)

    def idle_for(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump(end - time.monotonic())

    def hold(self, key, rate, seconds, until=None):
        """Sends key at rate per second for seconds (or until until(screen))."""
        t = time.monotonic()
        end = t + seconds
        sent = 0
        while time.monotonic() < end:
            if until and until(self.screen):
                break
            os.write(self.fd, key)
            sent += 1
            t += 1.0 / rate
            while time.monotonic() < t:
                self.pump(t - time.monotonic())
        return sent

    def cpu(self):
        total = 0
        for tid in os.listdir("/proc/%d/task" % self.pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (self.pid, tid)) as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
        return total * 1e-9

    def play(self):
        self.send(b"\x1bp")
        self.wait(lambda s: s.contains("Entire Song"), 3)
        self.idle_for(0.1)
        self.send(b"e")
        if not self.wait(lambda s: s.playing(), 3):
            raise SystemExit("playback did not start")

    def alive(self):
        return os.waitpid(self.pid, os.WNOHANG)[0] == 0

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        end = time.monotonic() + 3
        while time.monotonic() < end:
            self.pump(0.05)
            if os.waitpid(self.pid, os.WNOHANG)[0]:
                break
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)
        shutil.rmtree(self.work, ignore_errors=True)


def median(v):
    return statistics.median(v) if v else float("nan")


ROWS_OUT = []


def out(part, what, figure, limit, ok):
    ROWS_OUT.append((part, what, figure, limit, "ok" if ok else "FAIL"))


def cpu_over(s, seconds, key=None, rate=30):
    a, ta = s.cpu(), time.monotonic()
    if key:
        s.hold(key, rate, seconds)
    else:
        s.idle_for(seconds)
    return (s.cpu() - a) / (time.monotonic() - ta)


def part_a(binary, module):
    s = Session(binary, module)
    s.play()
    s.idle_for(1.0)
    quiet = cpu_over(s, 4)
    s.hold(b"x", 30, 1.5)  # fills the buffer: the player takes one key a row
    held = cpu_over(s, 4, b"x")
    still = s.screen.playing()
    s.close()
    out("a", "CPU playing, no key", "%.1f%% of a core" % (100 * quiet), "", True)
    out("a", "CPU playing, key held 30/s (buffer full)", "%.1f%% (x%.2f)" % (100 * held, held / quiet if quiet else 0),
        "< no-key + 5 points", still and held < quiet + 0.05)


def part_b(binary, module, tries):
    row_ms = 110.0
    for label, key, rate, together in (("no key", None, 0, False), ("key held 30/s", b"x", 30, False),
                                       ("keys at 100/s", b"x", 100, False),
                                       ("keys at 100/s, Esc+key in one write", b"x", 100, True)):
        s = Session(binary, module)
        lat, rows = [], []
        for i in range(tries):
            s.play()
            # Escape comes at a different point of a row each try.
            load = 1.5 + row_ms / 1000.0 * i / tries
            if key:
                s.hold(key, rate, load)
            else:
                s.idle_for(load)
            row_at_esc = s.screen.pattern_cursor()
            t0 = time.monotonic()
            os.write(s.fd, b"\x1b" + key if together else b"\x1b")
            last_row = row_at_esc
            next_key = t0 + (1.0 / rate if key else 0)
            ok = False
            while time.monotonic() - t0 < 3:
                if s.screen.stopped():
                    ok = True
                    break
                r = s.screen.pattern_cursor()
                if r is not None:
                    last_row = r
                now = time.monotonic()
                if key and now >= next_key:
                    os.write(s.fd, key)
                    next_key += 1.0 / rate
                s.pump(min(0.002, max(next_key - now, 0)) if key else 0.002)
            t1 = time.monotonic()
            if not ok:
                lat.append(float("inf"))
                break
            lat.append(1000 * (t1 - t0))
            if row_at_esc is not None and last_row is not None:
                rows.append((last_row - row_at_esc) % 64)
            s.quiet(0.3)
        s.close()
        fig = "median %.0f ms, max %.0f ms; rows after Esc: max %s (%d tries)" % (
            median(lat), max(lat), max(rows) if rows else "?", len(lat))
        out("b", "Esc to stopped screen, " + label, fig, "<= 30 + %.0f ms, <= 1 row" % row_ms,
            max(lat) <= 30 + row_ms + 40 and (not rows or max(rows) <= 1))


def part_c(binary, module):
    for rate, seconds in ((30, 1.5), (100, 0.5)):
        s = Session(binary, module)
        start = s.screen.pattern_cursor()
        sent = s.hold(b"\x1b[B", rate, seconds)
        at_release = s.screen.pattern_cursor()
        t0 = time.monotonic()
        s.quiet(0.5)
        final = s.screen.pattern_cursor()
        s.close()
        after = (final - at_release) if None not in (final, at_release) else None
        moved = (final - start) if None not in (final, start) else None
        out("c", "Down held %d/s for %.1f s (%d keys), main screen" % (rate, seconds, sent),
            "moves %s, after release %s" % (moved, after), "<= 15 after release", after is not None and after <= 15)
    # Where each Down is refused with a 55 ms beep (the Open dialog's name
    # field) the program is slower than the key: the keys still acting after
    # the release are the time until it answers the next key, in beeps.
    s = Session(binary, module)
    open_dialog(s)
    sent = s.hold(b"\x1b[B", 30, 2.0)
    t0 = time.monotonic()
    s.send(b"\x1b[F")  # End: the cursor goes after "*.MOD" and the text is no longer selected
    s.send(b"\x7f")
    answered = s.wait(lambda sc: name_field(s) == "*.MO", 5)
    busy = time.monotonic() - t0
    s.close()
    out("c", "Down held 30/s for 2.0 s (%d keys), each refused" % sent,
        "next key answered %.0f ms after release" % (1000 * busy) if answered else "next key LOST",
        "<= 15 x 55 ms + 100 ms", answered and busy <= 15 * 0.055 + 0.1)


def open_dialog(s):
    s.send(b"\x1bf")
    s.wait(lambda sc: sc.contains("Open..."), 3)
    s.idle_for(0.1)
    s.send(b"o")
    if not s.wait(lambda sc: sc.contains("Open Module"), 3):
        raise SystemExit("no Open dialog")
    s.quiet(0.3)


def name_field(s):
    for r in range(ROWS):
        line = s.screen.line(r)
        at = line.find("File Name: ")
        if at >= 0:
            return line[at + 12:at + 62].rstrip()
    return None


def part_d(binary, module):
    # A 200-character path to a copy of the module, pasted into the name
    # field (which shows 50 cells of it, the view following the cursor),
    # then Enter: the module at that path opens.
    path = "/".join(["d%02d_%s" % (i, "x" * 10) for i in range(15)])
    path = (path + "/" + "y" * 200)[:191].rstrip("/") + "/long.mod"
    path = "z" * (200 - len(path)) + path
    assert len(path) == 200
    for label, wrap in (("plain", lambda p: p), ("bracketed", lambda p: b"\x1b[200~" + p + b"\x1b[201~")):
        s = Session(binary, module, copies=[path])
        open_dialog(s)
        t0 = time.monotonic()
        s.send(wrap(path.encode()))
        done = s.wait(lambda sc: name_field(s) == path[-49:], 5)
        t1 = time.monotonic()
        s.quiet(0.3)
        s.send(b"\r")
        opened = s.wait(lambda sc: sc.contains("File Name: long.mod"), 5)
        s.close()
        out("d", "200-char path pasted, " + label + ", then Enter",
            "field ends with its last 49%s; %.0f ms; module opened: %s" % (
                "" if done else " (INCOMPLETE)", 1000 * (t1 - t0), "yes" if opened else "NO"),
            "whole, opens", done and opened)


def part_e(binary, module):
    name = os.path.basename(module)
    for count in (1000, 10000):
        s = Session(binary, module)
        open_dialog(s)
        # In the file list every printable key is refused with a beep.
        s.send(b"\t")
        s.quiet(0.3)
        bells0 = s.screen.bells
        t0 = time.monotonic()
        s.send(b"b" * count)
        t_sent = time.monotonic()
        s.idle_for(0.1)
        # The next key, once (Down selects the first file: its name shows in
        # the name field); then as a user would, again every half second.
        s.send(b"\x1b[B")
        once = s.wait(lambda sc: name_field(s) == name, 3)
        t1 = time.monotonic()
        presses = 1
        while not once and name_field(s) != name and time.monotonic() - t0 < 30:
            s.send(b"\x1b[B")
            presses += 1
            s.wait(lambda sc: name_field(s) == name, 0.5)
        t2 = time.monotonic()
        s.quiet(0.5)
        bells = s.screen.bells - bells0
        s.close()
        busy = (t1 if once else t2) - t_sent
        out("e", "%d refused keys pasted" % count,
            "next key answered %.0f ms after the paste%s; BEL written %d" % (
                1000 * busy, "" if once else " (first press lost; %d presses)" % presses, bells),
            "<= 1000 ms, 1 BEL", once and busy <= 1.0 and bells == 1)


def part_f(binary, module):
    s = Session(binary, module)
    elapsed = time.monotonic() - s.start
    s.idle_for(max(0.0, 2.0 - elapsed))
    s.send(b"\x1bc\x1b[<2;80;4Mn\x1b[<2;80;1M\x07x '\x1bp" + b"j" * 20)
    s.quiet(0.5, limit=5)
    s.send(b"\x1b[<2;80;1m")  # the right button that was left down goes up
    s.quiet(0.3)
    t0 = time.monotonic()
    s.send(b"\x1bf")
    key_ok = s.wait(lambda sc: sc.contains("DOS Shell"), 2)
    t1 = time.monotonic()
    s.send(b"\x1b")
    s.wait(lambda sc: not sc.contains("DOS Shell"), 2)
    s.quiet(0.3)
    t2 = time.monotonic()
    s.send(b"\x1b[<0;5;1M")
    s.idle_for(0.05)
    s.send(b"\x1b[<0;5;1m")
    click_ok = s.wait(lambda sc: sc.contains("DOS Shell"), 2)
    t3 = time.monotonic()
    alive = s.alive()
    s.close()
    out("f", "mixed burst 2 s after start",
        "Alt+F answered: %s (%.0f ms); click on File: %s" % (
            "yes" if key_ok else "NO", 1000 * (t1 - t0), "yes (%.0f ms)" % (1000 * (t3 - t2)) if click_ok else "NO"),
        "keys and click answered", key_ok and click_ok and alive)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    mods = os.environ.get("TARNWICK_MODS_DIR") or os.path.join(here, "..", "..", "shared", "mods")
    module = sys.argv[2] if len(sys.argv) > 2 else os.path.join(mods, "over-theme.mod")
    if not os.path.exists(module):
        raise SystemExit("no module %s: give one, or set TARNWICK_MODS_DIR" % module)
    tries = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    only = os.environ.get("KEYS_PARTS", "abcdef")
    for p in only:
        {"a": lambda: part_a(binary, module), "b": lambda: part_b(binary, module, tries),
         "c": lambda: part_c(binary, module),
         "d": lambda: part_d(binary, module),
         "e": lambda: part_e(binary, module), "f": lambda: part_f(binary, module)}[p]()
    widths = [max(len(str(r[i])) for r in ROWS_OUT + [("", "what", "figure", "limit", "")]) for i in range(5)]
    print("  ".join(h.ljust(w) for h, w in zip(("", "what", "figure", "limit", ""), widths)))
    for r in ROWS_OUT:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))


if __name__ == "__main__":
    main()
