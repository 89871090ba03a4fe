#!/usr/bin/python3
# A stand-in render worker for the job client's tests: speaks the job folder's
# protocol (request.json in, status.json out, the cancel file) and does what the
# mode before "--render-job" asks, including what the real worker cannot be
# made to do on cue.
import json
import os
import signal
import sys
import time

mode = sys.argv[1]
folder = sys.argv[sys.argv.index("--render-job") + 1]


def path(name):
    return os.path.join(folder, name)


def status(progress, message, done=False, ok=False):
    with open(path("status.json.tmp"), "w", encoding="utf-8") as f:
        json.dump({"progress": progress, "message": message, "done": done, "ok": ok}, f, ensure_ascii=False)
    os.replace(path("status.json.tmp"), path("status.json"))


def wait_for_cancel():
    while not os.path.exists(path("cancel")):
        time.sleep(0.05)


request = json.load(open(path("request.json"), encoding="utf-8"))
print("stand-in worker", mode, file=sys.stderr, flush=True)
for name in ("audio.wav", "audio-source.wav"):
    open(path(name), "w").close()

if mode == "ok":
    status(0.5, "作業中")
    open(request["output"], "w").close()
    status(1, "書き出し完了", True, True)
elif mode == "wait":
    status(0.25, "作業中")
    wait_for_cancel()
    status(0, "書き出しを中止しました", True, False)
    sys.exit(1)
elif mode == "broken-status":
    with open(path("status.json"), "w") as f:
        f.write("{ half a status")
    wait_for_cancel()
    sys.exit(1)
elif mode == "exit0":
    pass
elif mode == "done-not-ok":
    status(0, "描画シーンが不正です", True, False)
elif mode == "exit1":
    status(0.3, "作業中")
    sys.exit(1)
elif mode == "crash":
    print("about to crash", file=sys.stderr, flush=True)
    os.kill(os.getpid(), signal.SIGSEGV)
elif mode in ("loudness", "loudness-big"):
    report = {"schema": "tavimor-loudness/1", "assessment": {"state": "warning"}}
    text = json.dumps(report)
    if mode == "loudness-big":
        text = text[:-1] + ', "pad": "' + "x" * (65537 - len(text) - 11) + '"}'
        assert len(text.encode()) == 65537
    with open(path("loudness.json"), "w") as f:
        f.write(text)
    open(request["output"], "w").close()
    status(1, "書き出し完了", True, True)
elif mode == "loudness-fail":
    with open(path("loudness.json"), "w") as f:
        json.dump({"schema": "tavimor-loudness/1", "scope": "pending-delivery"}, f)
    status(0.4, "作業中")
    sys.exit(1)
sys.exit(0)
