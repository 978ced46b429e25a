#!/usr/bin/env python3
"""Writes the window icon held in app/icon_data.cpp (Base64 text) as an ICO file, for the
Windows executable's own icon resource: the same bytes as the window's icon, never redrawn.

    python3 tools/icon_file.py app/icon_data.cpp trovane.ico
"""

import base64
import pathlib
import re
import sys


def main():
    source, ico = (pathlib.Path(a) for a in sys.argv[1:3])
    text = "".join(re.findall(r'^\s*"([^"]*)"', source.read_text(), re.MULTILINE))
    ico.write_bytes(base64.b64decode(text.replace("\\n", "").strip()))


if __name__ == "__main__":
    main()
