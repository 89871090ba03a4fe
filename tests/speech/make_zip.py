#!/usr/bin/python3
"""Writes a zip archive for the unpacking tests, with entry names exactly as
given (no cleaning). Standard input: a JSON list of entries
  {"name": "...", "data": "text", "mode": 0o100644 as a number, "size": n}
where "data" defaults to n bytes of "x" and a mode with the link type stores a
symbolic link whose target is the data.

Usage: make_zip.py <archive>
"""

import json
import sys
import zipfile


def main():
    entries = json.load(sys.stdin)
    with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry["name"])
            info.create_system = 3
            info.external_attr = entry.get("mode", 0o100644) << 16
            if entry["name"].endswith("/"):
                info.external_attr |= 0x10
            data = entry.get("data", "x" * entry.get("size", 0))
            archive.writestr(info, data.encode("utf-8"))


if __name__ == "__main__":
    main()
