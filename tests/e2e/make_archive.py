#!/usr/bin/env python3
"""Writes an FFmpeg-shaped archive for the end-to-end run.

Usage: make_archive.py ARCHIVE TOP FFMPEG_EXE

The archive holds the folder TOP with bin/ffmpeg.exe (the file FFMPEG_EXE), the other programs
of a build, include/, lib/ and doc/ files, and, as a build's DLLs would, more than 10 MB of
data that compresses as machine code does: the same bytes every time.
"""

import random
import sys
import zipfile

MB = 1048576


def sample(size, seed):
    """Bytes drawn from a small vocabulary with stretches of noise: compress like a build.
    One megabyte is drawn and repeated: its copies lie far beyond deflate's 32 KB window."""
    rng = random.Random(seed)
    words = [rng.randbytes(4) for _ in range(256)]
    parts = []
    left = min(size, MB)
    while left > 0:
        run = min(left, 64 + rng.randrange(4096))
        if rng.randrange(100) < 40:
            parts.append(rng.randbytes(run))
        else:
            parts.append(b"".join(rng.choices(words, k=run // 4 + 1))[:run])
        left -= run
    block = b"".join(parts)
    return (block * (size // len(block) + 1))[:size]


def main():
    archive, top, ffmpeg_exe = sys.argv[1:4]
    program = open(ffmpeg_exe, "rb").read()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for folder in ("", "bin/", "include/libavcodec/", "lib/", "doc/"):
            z.writestr(zipfile.ZipInfo(f"{top}/{folder}"), b"")
        z.writestr(f"{top}/bin/ffmpeg.exe", program)
        z.writestr(f"{top}/bin/ffprobe.exe", program)
        z.writestr(f"{top}/bin/avcodec-62.dll", sample(16 * MB, 1))
        z.writestr(f"{top}/bin/avformat-62.dll", sample(3 * MB, 2))
        z.writestr(f"{top}/include/libavcodec/avcodec.h", b"/* avcodec.h */\n" * 4000)
        z.writestr(f"{top}/lib/avcodec.lib", sample(MB // 4, 3))
        z.writestr(f"{top}/doc/ffmpeg.html", b"<p>ffmpeg</p>\n" * 5000)
        z.writestr(f"{top}/LICENSE.txt", b"GPL\n")
        # A name beyond ASCII and beyond any one code page (UTF-8 flag set by zipfile).
        z.writestr(f"{top}/doc/Überblick – 概要.txt", b"overview\n")


if __name__ == "__main__":
    main()
