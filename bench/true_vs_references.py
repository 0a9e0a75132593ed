#!/usr/bin/python3
"""True Playback against openmpt123 and xmp on a corpus of MOD modules.

  bench/true_vs_references.py [TARNWICK] [MODULES_DIR]

Renders every .mod of the directory (default ../shared/mods) with
`tarnwick --render --true`, `openmpt123 --render --no-float --subsong 0` (44.1 kHz,
its default filter and stereo) and `xmp -d wav -f 44100`, and prints one
line per module and reference: the length ratio (ours / theirs), the
correlation of onset envelopes (log energy rises in 10 ms steps, lag
searched within 50 ms), the cosine similarity of the mean chromagram,
the loudness difference (RMS dB, ours less theirs), the peak level of
ours and theirs (dBFS), and the stereo picture: the separation (the
left/right level difference of the louder side, averaged over loud 100 ms
stretches, in dB) of ours and theirs. The last column tells, for each
figure, whether ours is at least as close to openmpt123 as xmp is
(length, onsets, chroma, loudness, stereo), to the precision the table
prints.

A module a program does not render (an XM module under a .mod name, for
Tarnwick) gets a dash.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
# Decimals printed of length, onsets, chroma, loudness and stereo.
PRINTED_DECIMALS = (4, 3, 4, 1, 1)


def load(path):
    with wave.open(path) as w:
        rate, ch, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    assert width == 2, path
    x = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    x = x.reshape(-1, ch)
    if ch == 1:
        x = np.repeat(x, 2, axis=1)
    if rate != RATE:
        n = int(len(x) * RATE / rate)
        t = np.arange(n) * rate / RATE
        x = np.stack([np.interp(t, np.arange(len(x)), x[:, k]) for k in range(2)], axis=1)
    return x


def trim(x):
    """Without the silence at the end (below -90 dBFS)."""
    loud = np.nonzero(np.abs(x).max(axis=1) > 3e-5)[0]
    return x[: loud[-1] + 1] if len(loud) else x[:0]


def onset_env(x, hop=441):
    m = x.mean(axis=1)
    n = len(m) // hop
    e = np.log10((m[: n * hop].reshape(n, hop) ** 2).mean(axis=1) + 1e-10)
    return np.maximum(np.diff(e, prepend=e[:1]), 0)


def onset_corr(a, b):
    ea, eb = onset_env(a), onset_env(b)
    n = min(len(ea), len(eb))
    ea, eb = ea[:n] - ea[:n].mean(), eb[:n] - eb[:n].mean()
    best = -1.0
    for lag in range(-5, 6):
        x = ea[max(0, lag): n + min(0, lag)]
        y = eb[max(0, -lag): n - max(0, lag)]
        d = np.sqrt((x * x).sum() * (y * y).sum())
        if d > 0:
            best = max(best, float((x * y).sum() / d))
    return best


def chroma(x, size=8192):
    m = x.mean(axis=1)
    hann = np.hanning(size)
    freqs = np.fft.rfftfreq(size, 1 / RATE)
    keep = (freqs > 55) & (freqs < 5000)
    pitch = np.round(12 * np.log2(freqs[keep] / 440.0)).astype(int) % 12
    total = np.zeros(12)
    for at in range(0, len(m) - size, size):
        power = np.abs(np.fft.rfft(m[at: at + size] * hann))[keep] ** 2
        total += np.bincount(pitch, power, minlength=12)
    return total


def cosine(a, b):
    d = np.linalg.norm(a) * np.linalg.norm(b)
    return float(a @ b / d) if d else 0.0


def rms_db(x):
    return 10 * np.log10((x ** 2).mean() + 1e-20)


def separation(x, win=4410):
    """Mean |L - R| level difference (dB) over loud stretches."""
    n = len(x) // win
    if n == 0:
        return 0.0
    p = (x[: n * win].reshape(n, win, 2) ** 2).mean(axis=1)
    loud = p.sum(axis=1) > 10 ** (rms_db(x) / 10) * 0.5
    if not loud.any():
        return 0.0
    d = 10 * np.log10((p[loud, 0] + 1e-12) / (p[loud, 1] + 1e-12))
    return float(np.abs(d).mean())


def render(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    tarnwick = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "tarnwick"))
    mods = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..", "shared", "mods")
    work = tempfile.mkdtemp()
    print("%-30s %-8s %7s %6s %7s %6s %13s %11s  %s" % ("module", "against", "length", "onset", "chroma",
                                                       "dB", "peak us/them", "stereo", "as close as xmp"))
    try:
        for name in sorted(f for f in os.listdir(mods) if f.endswith(".mod")):
            src = os.path.join(work, "song.mod")
            shutil.copyfile(os.path.join(mods, name), src)
            got = {}
            if render([tarnwick, "--render", "ours.wav", "--true", "song.mod"], work):
                got["ours"] = trim(load(os.path.join(work, "ours.wav")))
            if render(["openmpt123", "--quiet", "--render", "--force", "--no-float", "--subsong", "0", "--samplerate",
                       str(RATE), "song.mod"], work):
                got["openmpt"] = trim(load(os.path.join(work, "song.mod.wav")))
            if render(["xmp", "--quiet", "-d", "wav", "-f", str(RATE), "-o", "xmp.wav", "song.mod"], work):
                got["xmp"] = trim(load(os.path.join(work, "xmp.wav")))
            figures = {}
            for ref in ("openmpt", "xmp"):
                if "ours" not in got or ref not in got:
                    print("%-30s %-8s %7s" % (name, ref, "-"))
                    continue
                a, b = got["ours"], got[ref]
                f = (len(a) / len(b), onset_corr(a, b), cosine(chroma(a), chroma(b)), rms_db(a) - rms_db(b),
                     separation(a) - separation(b))
                figures[ref] = f
                print("%-30s %-8s %7.4f %6.3f %7.4f %+6.1f %6.1f/%6.1f %5.1f/%5.1f" % (
                    name, ref, f[0], f[1], f[2], f[3], 20 * np.log10(np.abs(a).max() + 1e-12),
                    20 * np.log10(np.abs(b).max() + 1e-12), separation(a), separation(b)))
            # xmp against openmpt, and ours against openmpt: ours at least as close on each figure?
            if "ours" in got and "openmpt" in got and "xmp" in got:
                a, b, x = got["ours"], got["openmpt"], got["xmp"]
                ours = (abs(len(a) / len(b) - 1), -onset_corr(a, b), -cosine(chroma(a), chroma(b)),
                        abs(rms_db(a) - rms_db(b)), abs(separation(a) - separation(b)))
                theirs = (abs(len(x) / len(b) - 1), -onset_corr(x, b), -cosine(chroma(x), chroma(b)),
                          abs(rms_db(x) - rms_db(b)), abs(separation(x) - separation(b)))
                # Compared at the precision the table prints: a difference it
                # cannot show is a tie, not a loss.
                marks = "".join("y" if round(o, d) <= round(t, d) else "n"
                                for o, t, d in zip(ours, theirs, PRINTED_DECIMALS))
                print("%-30s %-8s xmp vs openmpt: %7.4f %6.3f %7.4f %+6.1f      stereo %5.1f   %s" % (
                    name, "", len(x) / len(b), onset_corr(x, b), cosine(chroma(x), chroma(b)),
                    rms_db(x) - rms_db(b), separation(x), marks))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
