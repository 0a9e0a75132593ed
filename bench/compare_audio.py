#!/usr/bin/python3
"""Compares a live capture (raw 48 kHz stereo float from the SDL disk driver)
with the offline render of the same song (WAV from tarnwick --render).

  compare_audio.py LIVE.f32 OFFLINE.wav

Prints, for the live capture: the runs of 4 or more
exact-zero frames inside music (a gap of 4 to 64 frames with sound on both
sides: what a starved device sounds like), and how far the timing of the live
capture wanders from the offline render: the distance of each
note start of the live capture from the same note in the render (a module
whose notes start after a silence: bench/click_module.py), less the slow drift of the device
clock (a straight-line fit), as standard deviation and largest deviation.
"""
import sys
import wave

import numpy as np

RATE = 48000


def load_live(path):
    data = np.fromfile(path, dtype="<f4")
    return data[: len(data) // 2 * 2].reshape(-1, 2)


def load_wav(path):
    with wave.open(path) as w:
        assert w.getframerate() == RATE and w.getnchannels() == 2 and w.getsampwidth() == 2
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return data.reshape(-1, 2).astype(np.float32) / 32768.0


def zero_runs(x):
    silent = np.all(x == 0.0, axis=1)
    loud = np.nonzero(~silent)[0]
    if len(loud) == 0:
        return 0, 0.0
    first, last = loud[0], loud[-1]
    s = silent[first:last + 1].astype(np.int8)
    edges = np.diff(np.concatenate(([0], s, [0])))
    starts = np.nonzero(edges == 1)[0]
    ends = np.nonzero(edges == -1)[0]
    lengths = ends - starts
    # Short runs only: the gap of a starved device, not a rest in the music.
    runs = lengths[(lengths >= 4) & (lengths <= 64)]
    return len(runs), (last - first) / RATE


def best_lag(a, b, max_lag):
    """Lag (frames) by which b must be shifted to match a, by cross-correlation."""
    n = len(a) + len(b)
    size = 1 << (n - 1).bit_length()
    fa = np.fft.rfft(a, size)
    fb = np.fft.rfft(b, size)
    cc = np.fft.irfft(fa * np.conj(fb), size)
    cc = np.concatenate((cc[-max_lag:], cc[: max_lag + 1]))
    return int(np.argmax(cc)) - max_lag


def note_starts(x):
    """Times (s) of note starts: the first clearly loud frame after 20 ms of
    near silence (the click module of click_module.py has one on every row)."""
    level = np.abs(x).max(axis=1)
    loud = np.nonzero(level > 0.01)[0]
    if len(loud) == 0:
        return np.array([])
    gaps = np.diff(loud)
    firsts = np.concatenate(([loud[0]], loud[1:][gaps > RATE // 50]))
    return firsts / RATE


def match(a, b, first):
    """Matches the render's note starts a with live ones b, starting from
    b[first] as a[0]; the fit (offset and the device clock's rate) follows
    as the matching goes on. Returns the matched pairs."""
    # The device clock's rate, first guessed from the usual spacing.
    rate = np.median(np.diff(b)) / np.median(np.diff(a))
    fit = np.array([rate, b[first] - rate * a[0]])
    ta, tb = [], []
    for t in a:
        expect = np.polyval(fit, t)
        i = np.searchsorted(b, expect)
        near = [j for j in (i - 1, i) if 0 <= j < len(b)]
        if not near:
            continue
        j = min(near, key=lambda j: abs(b[j] - expect))
        if abs(b[j] - expect) < 0.010:
            ta.append(t)
            tb.append(b[j])
            if len(ta) >= 8:
                fit = np.polyfit(ta[-200:], tb[-200:], 1)
    return np.array(ta), np.array(tb)


def timing(live, offline):
    """Each note start of the render matched with the live one nearest to
    where it is expected; what is left after a smooth fit (the device's
    clock, which may wander) is the jitter."""
    a, b = note_starts(offline), note_starts(live)
    ta, tb = max((match(a, b, k) for k in range(min(4, len(b)))), key=lambda m: len(m[0]))
    # The device clock's drift, as a slowly changing curve.
    fit = np.polyfit(ta, tb, 3)
    resid = (tb - np.polyval(fit, ta)) * 1000
    rate = np.polyfit(ta, tb, 1)[0]
    # Spacing of neighbouring notes, live (at the device clock's local rate)
    # less offline: jitter that no slow wander of the device explains.
    da, db = np.diff(ta), np.diff(tb)
    keep = da < 0.5
    local = np.array([np.median((db / da)[max(0, i - 10) : i + 10]) for i in range(len(da))])
    spacing = (db / local - da)[keep] * 1000
    return len(ta), len(a), resid.std(), np.abs(resid).max(), (rate - 1) * 1e6, spacing.std(), np.abs(spacing).max()


def main():
    live = load_live(sys.argv[1])
    offline = load_wav(sys.argv[2])
    # (Only the float capture counts: rounding to 16 bits makes quiet
    # passages of the render exact zeros.)
    runs, span = zero_runs(live)
    print("live zero runs (4+ frames) inside music: %d in %.1f s (%.2f/s)" % (runs, span, runs / span if span else 0))
    if len(note_starts(offline)) < 16:
        print("(no clear note starts to time: use a module of click_module.py)")
        return
    n, total, sd, worst, drift, spacing_sd, spacing_worst = timing(live, offline)
    print("note starts of live against offline, %d of %d matched: std dev %.2f ms, largest %.2f ms"
          " (the device clock, %+.0f ppm, removed)" % (n, total, sd, worst, drift))
    print("spacing of neighbouring notes, live less offline: std dev %.2f ms, largest %.2f ms"
          % (spacing_sd, spacing_worst))


if __name__ == "__main__":
    main()
