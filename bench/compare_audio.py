#!/usr/bin/python3
"""Compares a live capture (raw 48 kHz stereo float from the SDL disk driver)
with the offline render of the same song (WAV from tarnwick --render).

  compare_audio.py LIVE.f32 OFFLINE.wav [--row LABEL]

With --row, one line of a table instead: LABEL, the zero runs, and the
aligned note timing (standard deviation and largest difference, ms, and the
share within 1 ms).

Prints, for the live capture: the runs of 4 or more
exact-zero frames inside music (a gap of 4 to 64 frames with sound on both
sides, or a longer one that cuts into sound: what a starved device sounds
like), and how far the timing of the live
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
    """Runs of 4 or more exact-zero frames inside music: short ones (up to 64
    frames, a starved callback), and longer ones up to 50 ms that cut into
    sound (clearly loud on both sides: a device that ran dry, which no rest
    in music looks like)."""
    silent = np.all(x == 0.0, axis=1)
    loud = np.nonzero(~silent)[0]
    if len(loud) == 0:
        return 0, 0.0
    first, last = loud[0], loud[-1]
    s = silent[first:last + 1].astype(np.int8)
    edges = np.diff(np.concatenate(([0], s, [0])))
    starts = np.nonzero(edges == 1)[0] + first
    ends = np.nonzero(edges == -1)[0] + first
    lengths = ends - starts
    level = np.abs(x).max(axis=1)
    cut = (level[starts - 1] > 0.02) & (level[np.minimum(ends, len(x) - 1)] > 0.02)
    runs = (lengths >= 4) & ((lengths <= 64) | (cut & (lengths <= RATE // 20)))
    return int(runs.sum()), (last - first) / RATE


def best_lag(a, b, lo, hi):
    """Lag (frames, from lo to hi) by which b must be shifted to match a, by
    cross-correlation."""
    n = len(a) + len(b)
    size = 1 << (n - 1).bit_length()
    fa = np.fft.rfft(a, size)
    fb = np.fft.rfft(b, size)
    cc = np.fft.irfft(fa * np.conj(fb), size)
    lags = np.arange(lo, hi + 1)
    return int(lags[np.argmax(cc[lags % size])])


def first_sound(x):
    """The first clearly loud frame, or None."""
    loud = np.nonzero(np.abs(x).max(axis=1) > 0.01)[0]
    return int(loud[0]) if len(loud) else None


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


def envelope_lag(live, offline, reach_seconds=0.1):
    """Frames by which the live capture lags the render, from the
    cross-correlation of the two, first coarsely (1 ms steps of the level)
    and then frame by frame around that. The coarse search looks only within
    reach_seconds of the lag between the two first sounds: both begin with
    the song's first note, and a song that repeats within a wider search
    would match a later pass of itself there."""
    step = RATE // 1000
    def env(x):
        n = len(x) // step * step
        return np.abs(x[:n, 0] + x[:n, 1]).reshape(-1, step).mean(axis=1)
    first_live, first_offline = first_sound(live), first_sound(offline)
    if first_live is None or first_offline is None:
        return 0
    expected = (first_live - first_offline) // step
    reach = int(reach_seconds * 1000)
    coarse = best_lag(env(live), env(offline), expected - reach, expected + reach) * step
    a = live[:, 0] + live[:, 1]
    b = offline[:, 0] + offline[:, 1]
    lo = max(0, -coarse)
    n = min(len(b) - lo, len(a) - lo - coarse, 30 * RATE)
    a = a[lo + coarse : lo + coarse + n]
    b = b[lo : lo + n]
    return coarse + best_lag(a, b, -2 * step, 2 * step)


def aligned_onsets(live, offline, lag):
    """Each note start of the render against the live one, once the two are
    aligned (no fit of a device clock: a device paced by real time has none):
    live less offline, in ms."""
    a, b = note_starts(offline), note_starts(live)
    d = []
    for t in a:
        expect = t + lag / RATE
        i = np.searchsorted(b, expect)
        near = [b[j] - expect for j in (i - 1, i) if 0 <= j < len(b)]
        if near and min(abs(x) for x in near) < 0.020:
            d.append(min(near, key=abs))
    return np.array(d) * 1000, len(a)


def local_lags(live, offline, lag, window=0.1):
    """For music without silences: the lag of each 100 ms stretch of the
    render that has sound, found within 10 ms of the overall lag, less that
    lag, in ms (where a note lands against the render). Stretches that match
    equally well at two lags (a held tone) are left out."""
    w, reach = int(window * RATE), RATE // 100
    a = live[:, 0] + live[:, 1]
    b = offline[:, 0] + offline[:, 1]
    out = []
    for start in range(reach, len(b) - w - reach, w):
        seg = b[start : start + w]
        if np.abs(seg).max() < 0.05:
            continue
        lo = start + lag - reach
        if lo < 0 or lo + w + 2 * reach > len(a):
            continue
        part = a[lo : lo + w + 2 * reach]
        cc = np.correlate(part, seg, mode="valid")
        best = int(np.argmax(cc))
        # A stretch whose sound repeats within the reach (a held tone) gives
        # no single answer: a second peak more than 1 ms away nearly as high.
        others = np.concatenate((cc[: max(0, best - RATE // 1000)], cc[best + RATE // 1000 + 1 :]))
        if len(others) and others.max() > 0.9 * cc[best]:
            continue
        # A best match at the end of the reach is no match found within it.
        if best in (0, len(cc) - 1):
            continue
        out.append(best - reach)
    return np.array(out) * 1000.0 / RATE


def row(label, live, offline):
    runs, span = zero_runs(live)
    lag = envelope_lag(live, offline)
    if len(note_starts(offline)) >= 16:
        d, total = aligned_onsets(live, offline, lag)
        what = "%d/%d notes" % (len(d), total)
    else:
        d = local_lags(live, offline, lag)
        what = "%d stretches" % len(d)
    if len(d):
        d = d - np.median(d)
        timing = "%6.2f %7.2f %5.0f%%  %s" % (d.std(), np.abs(d).max(), 100 * np.mean(np.abs(d) <= 1.0), what)
    else:
        timing = "     -       -      -  nothing to time"
    print("%-40s %5d %6.1f  %s" % (label, runs, span, timing))


def main():
    live = load_live(sys.argv[1])
    offline = load_wav(sys.argv[2])
    if len(sys.argv) > 4 and sys.argv[3] == "--row":
        row(sys.argv[4], live, offline)
        return
    # (Only the float capture counts: rounding to 16 bits makes quiet
    # passages of the render exact zeros.)
    runs, span = zero_runs(live)
    print("live zero runs (4+ frames) inside music: %d in %.1f s (%.2f/s)" % (runs, span, runs / span if span else 0))
    lag = envelope_lag(live, offline)
    if len(note_starts(offline)) < 16:
        ll = local_lags(live, offline, lag)
        if len(ll):
            ll -= np.median(ll)
            print("100 ms stretches of live against offline (aligned, %.1f ms apart), %d: std dev %.2f ms,"
                  " largest %.2f ms" % (1000 * lag / RATE, len(ll), ll.std(), np.abs(ll).max()))
        return
    d, total = aligned_onsets(live, offline, lag)
    if len(d):
        d -= np.median(d)
        print("note starts of live against offline (aligned, %.1f ms apart), %d of %d matched: std dev %.2f ms,"
              " largest %.2f ms" % (1000 * lag / RATE, len(d), total, d.std(), np.abs(d).max()))
    n, total, sd, worst, drift, spacing_sd, spacing_worst = timing(live, offline)
    print("note starts of live against offline, %d of %d matched: std dev %.2f ms, largest %.2f ms"
          " (the device clock, %+.0f ppm, removed)" % (n, total, sd, worst, drift))
    print("spacing of neighbouring notes, live less offline: std dev %.2f ms, largest %.2f ms"
          % (spacing_sd, spacing_worst))


if __name__ == "__main__":
    main()
