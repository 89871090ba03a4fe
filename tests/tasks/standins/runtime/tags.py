#!/usr/bin/python3
# Stand-in "tags.py" for the tagging tests. It appends its argument list,
# whether it runs isolated and its request to $RUNTIME_STANDIN_RECORD (one
# JSON line), waits for $RUNTIME_STANDIN_AWAIT to exist when that is set (at
# most 60 s), then plays $RUNTIME_STANDIN_TAGS: "fail" (exit 1), "none" (no
# result line), or a JSON text printed as the result line (the default: one
# person at 1.5 s).
import json
import os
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
play = os.environ.get("RUNTIME_STANDIN_TAGS", '{"tags": [{"classId": 0, "count": 1, "times": [1.5]}]}')
if play == "fail":
    print("the detector broke", file=sys.stderr)
    sys.exit(1)
print("progress 0.5", flush=True)
if play != "none":
    print("result " + play, flush=True)
sys.exit(0)
