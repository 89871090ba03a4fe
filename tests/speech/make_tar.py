#!/usr/bin/python3
"""Writes a gzip-compressed tar archive for the unpacking tests, with entry
names and link targets exactly as given (no cleaning). Standard input: a JSON
object {"entries": [...], "truncate": n} with entries
  {"name": "...", "type": "file", "data": "text", "mode": 0o644 as a number}
where "type" is one of "file" (the default), "dir", "symlink" and "hardlink"
(both with "link": the target as stored), "chr" (a character device); "data"
defaults to "size" bytes of "x". An entry with "declared": n writes only its
header, claiming n bytes of data, and ends the archive there. "truncate" cuts
that many bytes off the end of the compressed stream.

Usage: make_tar.py <archive>
"""

import gzip
import io
import json
import sys
import tarfile

TYPES = {"file": tarfile.REGTYPE, "dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE,
         "hardlink": tarfile.LNKTYPE, "chr": tarfile.CHRTYPE}


def main():
    plan = json.load(sys.stdin)
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for entry in plan["entries"]:
            info = tarfile.TarInfo(entry["name"])
            info.type = TYPES[entry.get("type", "file")]
            info.mode = entry.get("mode", 0o755 if info.type == tarfile.DIRTYPE else 0o644)
            info.linkname = entry.get("link", "")
            if "declared" in entry:
                info.size = entry["declared"]
                raw.write(info.tobuf(tarfile.GNU_FORMAT))
                break
            data = entry.get("data", "x" * entry.get("size", 0)).encode("utf-8")
            if info.type == tarfile.REGTYPE:
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
            else:
                archive.addfile(info)
        else:
            archive.close()
    packed = gzip.compress(raw.getvalue(), compresslevel=6, mtime=0)
    cut = plan.get("truncate", 0)
    with open(sys.argv[1], "wb") as out:
        out.write(packed[:len(packed) - cut] if cut else packed)


if __name__ == "__main__":
    main()
