#!/usr/bin/python3
# Stand-in "stabilize.py" for the stabilisation tests. It appends its argument
# list, whether it runs isolated and its request to $RUNTIME_STANDIN_RECORD
# (one JSON line), waits for $RUNTIME_STANDIN_AWAIT to exist when that is set
# (at most 60 s), then plays $RUNTIME_STANDIN_PLAY:
#   fail       a line on standard error, exit 1
#   silent     exit 0 without output or result
#   noresult   the copy, no result line
#   two        the copy, result lines of zoom 1.2 and 1.5
#   zoom=X     the copy, one result line of zoom X
#   sleep=PATH start a child ffmpeg that runs for ever, its pid into PATH, wait
# The copy is the request's range re-encoded by the request's ffmpeg.
import json
import os
import subprocess
import sys
import time

request_path = sys.argv[sys.argv.index("--request") + 1]
with open(request_path, encoding="utf-8") as source:
    request = json.load(source)
record = os.environ.get("RUNTIME_STANDIN_RECORD")
if record:
    with open(record, "a") as out:
        out.write(json.dumps({"argv": sys.argv, "isolated": sys.flags.isolated, "request": request}) + "\n")
gate = os.environ.get("RUNTIME_STANDIN_AWAIT")
if gate:
    deadline = time.time() + 60
    while not os.path.exists(gate) and time.time() < deadline:
        time.sleep(0.01)
play = os.environ.get("RUNTIME_STANDIN_PLAY", "zoom=1")


def copy():
    command = [request["ffmpeg"], "-nostdin", "-loglevel", "error", "-y", "-ss", str(request["start"]),
               "-t", str(request["duration"]), "-i", request["input"], "-map", "0:v:0", "-c:v", "mpeg4"]
    command += ["-map", "0:a:0?", "-c:a", "pcm_s16le"] if request["audio"] else ["-an"]
    subprocess.run(command + [request["output"]], check=True)
    print("progress 0.5", flush=True)


if play == "fail":
    print("motion analysis broke", file=sys.stderr)
    sys.exit(1)
if play == "silent":
    sys.exit(0)
if play.startswith("sleep="):
    child = subprocess.Popen([request["ffmpeg"], "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                              "nullsrc=size=32x32:rate=5", "-f", "null", "-"])
    # Written whole under another name first: the test reads it once it is there.
    with open(play[6:] + ".partial", "w") as out:
        out.write(str(child.pid))
    os.replace(play[6:] + ".partial", play[6:])
    time.sleep(120)
    sys.exit(0)
copy()
if play == "two":
    print('result {"zoom": 1.2}\nresult {"zoom": 1.5}', flush=True)
elif play.startswith("zoom="):
    print('result {"zoom": %s}' % play[5:], flush=True)
sys.exit(0)
