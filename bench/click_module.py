#!/usr/bin/python3
"""Writes a module made for timing: one short click (a decaying burst) on
every row of four patterns, silence between them, so that each note start
is the first loud frame after a silence.

  click_module.py OUT.mod [KBYTES]

With KBYTES, the other 30 sample slots are filled with that much more
sample data in all (a large module for start-up times).
"""
import struct
import sys

ROWS, PATTERNS = 64, 4
PERIOD_C2 = 428


def main(out, kbytes=0):
    length = 600  # bytes
    data = bytes(int(100 * (1 - i / length)) * (1 if (i // 8) % 2 == 0 else -1) & 0xFF for i in range(length))
    header = b"tarnwick timing".ljust(20, b"\0")
    first = b"click".ljust(22, b"\0") + struct.pack(">HBBHH", length // 2, 0, 64, 0, 1)
    extra = min(32766, kbytes * 1024 // 30) & ~1
    filler = b"filler".ljust(22, b"\0") + struct.pack(">HBBHH", extra // 2, 0, 64, 0, 1)
    empty = b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    header += first + (filler if extra else empty) * 30
    header += bytes([PATTERNS, 127]) + bytes(range(PATTERNS)).ljust(128, b"\0") + b"M.K."
    cell = bytes([(1 & 0xF0) | (PERIOD_C2 >> 8), PERIOD_C2 & 0xFF, (1 & 0x0F) << 4, 0])
    pattern = (cell + b"\0" * 12) * ROWS
    with open(out, "wb") as f:
        f.write(header + pattern * PATTERNS + data)
        f.write(bytes((i * 37) & 0xFF for i in range(extra)) * 30)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
