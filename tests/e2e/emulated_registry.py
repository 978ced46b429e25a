#!/usr/bin/env python3
"""Reads and seeds the emulated Windows' registry file (registry.txt) from outside the tool.

Usage: emulated_registry.py get REGISTRY_TXT
         prints the user PATH as "TYPE<tab>DATA" (nothing when it is missing)
       emulated_registry.py seed REGISTRY_TXT USER_PATH MACHINE_ENTRY
         sets the user PATH (REG_EXPAND_SZ) and appends MACHINE_ENTRY to the machine PATH
       emulated_registry.py machine-first REGISTRY_TXT MACHINE_ENTRY
         puts MACHINE_ENTRY before the other entries of the machine PATH

The file: one "[key]" section per key, one "TYPE Name=data" line per value; "^" and two hex
digits stand for a byte that would break the line. Names match without regard to case.
"""

import re
import sys

USER = "HKEY_CURRENT_USER\\Environment"
MACHINE = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"


def unescape(text):
    return re.sub(r"\^([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), text)


def escape(text):
    return "".join("^%02X" % ord(c) if c == "^" or ord(c) < 0x20 else c for c in text)


def find(lines, key):
    """Index of the Path line in section `key` (or None), and the section's header index."""
    section = None
    header = None
    for i, line in enumerate(lines):
        if line.startswith("["):
            section = line.strip()[1:-1]
            if section.lower() == key.lower():
                header = i
            continue
        if section and section.lower() == key.lower():
            m = re.match(r"(REG_\w+) ([^=]*)=(.*)$", line)
            if m and m.group(2).lower() == "path":
                return i, header
    return None, header


def main():
    command, path = sys.argv[1:3]
    lines = open(path, encoding="utf-8").read().split("\n")
    if command == "get":
        i, _ = find(lines, USER)
        if i is not None:
            m = re.match(r"(REG_\w+) [^=]*=(.*)$", lines[i])
            print("%s\t%s" % (m.group(1), unescape(m.group(2))))
        return
    if command == "machine-first":
        i, _ = find(lines, MACHINE)
        m = re.match(r"(REG_\w+) ([^=]*)=(.*)$", lines[i])
        lines[i] = "%s %s=%s;%s" % (m.group(1), m.group(2), escape(sys.argv[3]), m.group(3))
        open(path, "w", encoding="utf-8").write("\n".join(lines))
        return
    user_path, machine_entry = sys.argv[3:5]
    i, header = find(lines, USER)
    line = "REG_EXPAND_SZ Path=" + escape(user_path)
    if i is not None:
        lines[i] = line
    else:
        lines.insert(header + 1, line)
    i, _ = find(lines, MACHINE)
    m = re.match(r"(REG_\w+) ([^=]*)=(.*)$", lines[i])
    lines[i] = "%s %s=%s;%s" % (m.group(1), m.group(2), m.group(3), escape(machine_entry))
    open(path, "w", encoding="utf-8").write("\n".join(lines))


if __name__ == "__main__":
    main()
