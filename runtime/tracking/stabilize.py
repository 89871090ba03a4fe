#!/usr/bin/python3
"""Stabilises the source range of a video clip with ffmpeg's vid.stab filters.

Usage: stabilize.py --request REQUEST.json

The request names the ffmpeg to run, the input, the output to write, the
source range ("start", "duration"), the smoothness in frames, the border
treatment ("crop": "auto" zooms just enough to hide the moving borders,
"none" keeps the size with black edges), the mode ("smooth" keeps pans,
"lock" holds the frame as on a tripod) and whether the copy carries the
range's sound ("audio").

Standard output: "progress <0..1>" lines while working, then one line
"result {"zoom": <factor>}". Exit code 0 on success; otherwise the reason is
on standard error. Only the standard library is used: the runtime starts this
script in isolated mode.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

ZOOM_LINE = re.compile(r"Final zoom:\s*(-?[0-9.]+)")


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def run_pass(command, seconds, first, share, collect_zoom):
    """Runs one ffmpeg pass, turning its progress into this script's share
    of the whole. Returns (exit code, tail of standard error, zoom percent)."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    tail = []
    zoom = [None]

    def read_errors():
        for raw in process.stderr:
            line = raw.decode("utf-8", "replace").rstrip()
            if collect_zoom:
                found = ZOOM_LINE.search(line)
                if found:
                    zoom[0] = float(found.group(1))
                if "[error]" not in line and "[fatal]" not in line:
                    continue
            tail.append(line)
            del tail[:-20]

    reader = threading.Thread(target=read_errors, daemon=True)
    reader.start()
    for raw in process.stdout:
        line = raw.decode("ascii", "replace").strip()
        if line.startswith("out_time_us=") and seconds > 0:
            try:
                done = int(line.split("=", 1)[1]) / 1e6 / seconds
            except ValueError:
                continue
            say("progress %.4f" % (first + share * max(0.0, min(1.0, done))))
    code = process.wait()
    reader.join()
    return code, "\n".join(tail), zoom[0]


def main():
    parser = argparse.ArgumentParser(description="Stabilise a video range with vid.stab.")
    parser.add_argument("--request", required=True)
    arguments = parser.parse_args()
    with open(arguments.request, encoding="utf-8") as source:
        request = json.load(source)

    ffmpeg = request["ffmpeg"]
    start = float(request.get("start", 0))
    duration = float(request.get("duration", 0))
    smoothness = max(1, min(300, int(request.get("smoothness", 30))))
    lock = request.get("mode") == "lock"
    crop = request.get("crop", "auto")
    audio = bool(request.get("audio", False))
    output = request["output"]
    if duration <= 0:
        print("the range to stabilise is empty", file=sys.stderr)
        return 1

    work = tempfile.mkdtemp(prefix="stabilize-")
    try:
        transforms = os.path.join(work, "transforms.trf")
        escaped = transforms.replace("\\", "\\\\").replace(":", "\\:").replace("'", "\\'")
        head = [ffmpeg, "-hide_banner", "-nostdin", "-nostats", "-progress", "pipe:1"]
        source = ["-ss", "%.6f" % start, "-t", "%.6f" % duration, "-i", request["input"]]

        detect = "vidstabdetect=result='%s':shakiness=8:accuracy=15" % escaped
        if lock:
            detect += ":tripod=1"
        code, errors, _ = run_pass(head + ["-loglevel", "error"] + source
                                   + ["-map", "0:v:0", "-vf", detect, "-f", "null", "-"],
                                   duration, 0.0, 0.5, False)
        if code != 0:
            print(errors or "motion analysis failed", file=sys.stderr)
            return 1

        transform = "vidstabtransform=input='%s':smoothing=%d:crop=black:optzoom=%d" % (
            escaped, smoothness, 1 if crop == "auto" else 0)
        if lock:
            transform += ":tripod=1"
        transform += ",pad=ceil(iw/2)*2:ceil(ih/2)*2"
        # The chosen zoom is logged at debug level only.
        command = head + ["-loglevel", "level+debug", "-y"] + source + ["-map", "0:v:0", "-vf", transform,
                                                                       "-c:v", "mpeg4", "-q:v", "2"]
        if audio:
            command += ["-map", "0:a:0?", "-c:a", "pcm_s16le"]
        else:
            command += ["-an"]
        code, errors, percent = run_pass(command + [output], duration, 0.5, 0.5, True)
        if code != 0:
            print(errors or "rendering the stabilised copy failed", file=sys.stderr)
            return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    zoom = 1.0 + max(0.0, percent or 0.0) / 100.0 if crop == "auto" else 1.0
    say("progress 1")
    say("result " + json.dumps({"zoom": round(zoom, 6)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
