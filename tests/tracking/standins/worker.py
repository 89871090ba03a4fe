#!/usr/bin/python3
"""Stand-in for the tracking worker: speaks the editor's whole protocol as a
plan tells it.

Usage: worker.py --request REQUEST.json --result RESULT.json

The plan is the JSON file named by the environment variable
STUDIO_TRACKING_PLAN; without one the stand-in writes a motion track of
"count" samples and exits with 0. Plan keys, all optional, in the order the
stand-in follows them:
  record: file that receives the arguments, the working folder, the isolated
          flag, sys.path and the request (parsed and as text);
  writes: list of [text, milliseconds]: raw text written to standard output
          (flushed), then a pause;
  flood:  number of bytes written to standard output without a line end;
  stderr: text written to standard error;
  grandchild: file that receives the pid of a child started in the worker's
          process group (it sleeps until killed);
  cancel: "cooperative" waits for the cancel file and then exits with 0;
          "ignore" waits forever;
  gate:   file whose appearance the stand-in waits for;
  matteVideo: any value: writes a file at the request's matteOutput;
  removalVideo: seconds: makes a video of that length at removalOutput with
          the request's ffmpeg, and a ".part.mkv" beside it;
  previews: {class id: "inside" | "link" | "case" | "outside"}: preview
          pictures written as named, their paths in the result's "previews";
  result: object written to the result file; a string "$key" anywhere in it
          stands for the request's value of key;
  resultBytes: the result file is a JSON object padded to this many bytes;
  resultFifo: any value: the result is a FIFO nobody writes;
  segv:   any value: the stand-in ends with SIGSEGV;
  exit:   exit code (0 when absent).
Only the standard library is used. Files that a test reads while the
stand-in runs (the record, the grandchild's pid) appear complete or not at all.
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import time


def substitute(value, request):
    if isinstance(value, str) and value.startswith("$"):
        return request.get(value[1:], value)
    if isinstance(value, list):
        return [substitute(item, request) for item in value]
    if isinstance(value, dict):
        return {key: substitute(item, request) for key, item in value.items()}
    return value


def write_whole(path, text):
    """Writes text so that a reader sees the file complete or not at all."""
    partial = path + ".partial"
    with open(partial, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(partial, path)


def wait_for(path):
    while not os.path.exists(path):
        time.sleep(0.02)


def default_result(request):
    fps = float(request.get("fps") or 30)
    speed = float(request.get("speed") or 1)
    start = float(request.get("sourceStart") or 0)
    count = max(2, int(request.get("count") or 2))
    samples = [[start + k / fps * speed, 0.5, 0.5, 0.1, 0.1, True] for k in range(count)]
    return {"method": request.get("method"), "samples": samples, "sourceEnd": start + count / fps * speed, "lost": 0}


def write_previews(kinds, request):
    folder = request.get("scanOutput", "")
    elsewhere = os.path.join(os.path.dirname(request["cancel"]), "elsewhere")
    os.makedirs(elsewhere, exist_ok=True)
    previews = {}
    for class_id, kind in kinds.items():
        inside = os.path.join(folder, "preview-%s.png" % class_id)
        if kind == "inside":
            open(inside, "wb").close()
            previews[class_id] = inside
        elif kind == "link":
            outside = os.path.join(elsewhere, "target-%s.png" % class_id)
            open(outside, "wb").close()
            os.symlink(outside, inside)
            previews[class_id] = inside
        elif kind == "case":
            open(inside, "wb").close()
            previews[class_id] = os.path.join(os.path.dirname(folder), os.path.basename(folder).upper(),
                                              os.path.basename(inside))
        else:
            outside = os.path.join(elsewhere, "preview-%s.png" % class_id)
            open(outside, "wb").close()
            previews[class_id] = outside
    return previews


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--request", required=True)
    parser.add_argument("--result", required=True)
    arguments = parser.parse_args()
    with open(arguments.request, encoding="utf-8") as file:
        request_text = file.read()
    request = json.loads(request_text)
    plan_file = os.environ.get("STUDIO_TRACKING_PLAN", "")
    plan = {}
    if plan_file:
        with open(plan_file, encoding="utf-8") as file:
            plan = json.load(file)

    if "record" in plan:
        write_whole(plan["record"], json.dumps({"argv": sys.argv, "cwd": os.getcwd(), "isolated": sys.flags.isolated,
                                                "path": sys.path, "request": request, "requestText": request_text}))
    for text, pause in plan.get("writes", []):
        sys.stdout.write(text)
        sys.stdout.flush()
        time.sleep(pause / 1000)
    if "flood" in plan:
        block = "x" * 65536
        for _ in range(plan["flood"] // len(block)):
            sys.stdout.write(block)
        sys.stdout.flush()
    if "stderr" in plan:
        sys.stderr.write(plan["stderr"])
        sys.stderr.flush()
    if "grandchild" in plan:
        child = subprocess.Popen([sys.executable, "-I", "-c", "import time\nwhile True: time.sleep(1)"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        write_whole(plan["grandchild"], str(child.pid))
    if plan.get("cancel") == "cooperative":
        wait_for(request["cancel"])
        sys.exit(0)
    if plan.get("cancel") == "ignore":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        while True:
            time.sleep(1)
    if "gate" in plan:
        wait_for(plan["gate"])
    if "matteVideo" in plan:
        with open(request["matteOutput"], "wb") as out:
            out.write(b"matte")
    if "removalVideo" in plan:
        output = request["removalOutput"]
        subprocess.run([request["ffmpeg"], "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=64x36:rate=30:duration=%s" % plan["removalVideo"], "-c:v", "mpeg4", output],
                       check=True)
        with open(output + ".part.mkv", "wb") as out:
            out.write(b"partial")

    result = substitute(plan["result"], request) if "result" in plan else default_result(request)
    if "previews" in plan:
        result["previews"] = write_previews(plan["previews"], request)
    text = json.dumps(result)
    if "resultBytes" in plan:
        text = text + " " * (plan["resultBytes"] - len(text.encode("utf-8")))
    if "resultFifo" in plan:
        os.mkfifo(arguments.result)
    else:
        with open(arguments.result, "w", encoding="utf-8") as out:
            out.write(text)
    if "segv" in plan:
        os.kill(os.getpid(), signal.SIGSEGV)
    sys.exit(plan.get("exit", 0))


if __name__ == "__main__":
    main()
