#!/usr/bin/env python3
"""Writes an FFmpeg-shaped archive for the end-to-end run.

Usage: make_archive.py ARCHIVE TOP FFMPEG_EXE [AVUTIL_DLL [VERSION]]
       make_archive.py --copy FOLDER FFMPEG_EXE AVUTIL_DLL VERSION

The archive holds the folder TOP with bin/ffmpeg.exe (the file FFMPEG_EXE), the other programs
of a build, include/, lib/ and doc/ files, and, as a build's DLLs would, more than 10 MB of
data that compresses as machine code does: the same bytes every time. With AVUTIL_DLL (the
Windows stand-in's DLL) bin/ also holds it as avutil-60.dll, which ffmpeg.exe imports and whose
version text it prints; VERSION replaces that text ("n8.2-e2e" for a newer release line).
--copy puts ffmpeg.exe and avutil-60.dll with VERSION into FOLDER: another copy on the machine.
"""

import os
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


# The stand-in DLL's version text: its own field of 32 bytes, padded with zeros.
VERSION_FIELD = 32
BUILT_VERSION = b"n8.1-e2e"


def with_version(dll, version):
    """The DLL's bytes with its version text replaced by `version`."""
    field = BUILT_VERSION.ljust(VERSION_FIELD, b"\0")
    new = version.encode()
    if dll.count(field) != 1 or len(new) >= VERSION_FIELD:
        sys.exit(f"make_archive: cannot write version {version!r} into the stand-in DLL")
    return dll.replace(field, new.ljust(VERSION_FIELD, b"\0"))


def bin_files(ffmpeg_exe, avutil_dll, version):
    """The stand-in programs and their DLL, by their names in a bin folder."""
    program = open(ffmpeg_exe, "rb").read()
    files = {"ffmpeg.exe": program, "ffprobe.exe": program}
    if avutil_dll:
        dll = open(avutil_dll, "rb").read()
        files["avutil-60.dll"] = with_version(dll, version) if version else dll
    return files


def main():
    if sys.argv[1] == "--copy":
        folder, ffmpeg_exe, avutil_dll, version = sys.argv[2:6]
        os.makedirs(folder, exist_ok=True)
        for name, data in bin_files(ffmpeg_exe, avutil_dll, version).items():
            if name != "ffprobe.exe":
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
        return
    archive, top, ffmpeg_exe = sys.argv[1:4]
    avutil_dll = sys.argv[4] if len(sys.argv) > 4 else None
    version = sys.argv[5] if len(sys.argv) > 5 else None
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for folder in ("", "bin/", "include/libavcodec/", "lib/", "doc/"):
            z.writestr(zipfile.ZipInfo(f"{top}/{folder}"), b"")
        for name, data in bin_files(ffmpeg_exe, avutil_dll, version).items():
            z.writestr(f"{top}/bin/{name}", data)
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
