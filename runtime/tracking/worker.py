#!/usr/bin/python3
"""The tracking worker: follows a boxed object through a source range with
OpenCV's CSRT tracker.

Usage: worker.py --request REQUEST.json --result RESULT.json

The request names the source file ("input"), the ffmpeg that decodes it, the
first analysed source second ("sourceStart"), the project rate ("fps"), the
clip's speed, the number of analysed frames ("count"), the box on the first
frame (left, top, width, height as fractions of the picture) and the cancel
file, whose appearance asks the worker to stop.

Standard output: one JSON object per line (stage and backend, progress with
frame and count and the frames lost so far, or an error). On success the
result file holds one motion track: a sample [time, centre x, centre y,
width, height, valid] per analysed frame at sourceStart + k / fps * speed,
"sourceEnd" one frame after the last sample, "lost" and "method"; the exit
code is 0. Every other method needs detection models that this distribution
does not carry: it answers with one error line and exit code 1.

The editor starts this script in isolated mode ("-I"), so it imports only the
standard library and the system's packages (Debian's python3-opencv).
"""

import argparse
import json
import os
import subprocess
import sys

# Decoding this wide is enough for the tracker and keeps long runs quick.
WORK_WIDTH = 640
PROGRESS_EVERY = 5

METHOD_NAMES = {
    "yolo": "YOLO26mでの追跡",
    "rfdetr": "RF-DETRでの追跡",
    "face": "顔の追跡",
    "faces": "顔の検出",
    "matte": "人物マスク",
    "objectmatte": "物体マスク",
    "remove": "物体の消去",
    "scanobjects": "物体の検出",
    "detectframe": "開始位置の検出",
}


def say(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def fail(text):
    say({"error": text})
    sys.exit(1)


def clamp(value, low, high):
    return max(low, min(high, value))


def work_size(width, height):
    """The decoded picture size: the source's, narrowed to WORK_WIDTH, even."""
    if width <= 0 or height <= 0:
        return 0, 0
    if width > WORK_WIDTH:
        height = height * WORK_WIDTH / width
        width = WORK_WIDTH
    return max(2, int(round(width / 2)) * 2), max(2, int(round(height / 2)) * 2)


def probe_size(ffmpeg, path):
    """The picture size of the first video stream, read from ffmpeg's own report."""
    process = subprocess.run([ffmpeg, "-hide_banner", "-nostdin", "-i", path], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for line in process.stderr.decode("utf-8", "replace").splitlines():
        if "Video:" not in line:
            continue
        for part in line.split(","):
            words = part.strip().split(" ")[0].split("x")
            if len(words) == 2 and words[0].isdigit() and words[1].isdigit():
                return int(words[0]), int(words[1])
    return 0, 0


def track(request, result_path):
    import numpy
    import cv2

    ffmpeg = request.get("ffmpeg") or ""
    if not ffmpeg:
        fail("FFmpegが見つからないため、動画を読み込めません")
    source = request.get("input") or ""
    fps = float(request.get("fps") or 0)
    speed = float(request.get("speed") or 1)
    start = float(request.get("sourceStart") or 0)
    count = int(request.get("count") or 0)
    box = request.get("box") or []
    cancel = request.get("cancel") or ""
    if fps <= 0 or speed <= 0 or count < 2 or len(box) != 4:
        fail("解析の設定が不正です")

    width, height = int(request.get("width") or 0), int(request.get("height") or 0)
    if width <= 0 or height <= 0:
        width, height = probe_size(ffmpeg, source)
    width, height = work_size(width, height)
    if width <= 0:
        fail("動画の大きさを読み取れません")

    # One output picture per analysed frame: the source sampled every
    # speed / fps seconds from the first analysed second.
    rate = fps / speed
    command = [ffmpeg, "-nostdin", "-loglevel", "error", "-ss", "%.6f" % start, "-i", source, "-an", "-sn",
               "-vf", "fps=%.9f,scale=%d:%d" % (rate, width, height), "-frames:v", str(count),
               "-f", "rawvideo", "-pix_fmt", "bgr24", "-"]
    decoder = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    size = width * height * 3

    say({"stage": "track", "backend": "cpu", "status": "CSRTで追跡しています"})
    tracker = None
    samples = []
    lost = 0
    last = [clamp(box[0] + box[2] / 2, -1, 2), clamp(box[1] + box[3] / 2, -1, 2), box[2], box[3]]
    try:
        for k in range(count):
            if cancel and os.path.exists(cancel):
                decoder.kill()
                sys.exit(2)
            data = decoder.stdout.read(size)
            if len(data) < size:
                break
            frame = numpy.frombuffer(data, dtype=numpy.uint8).reshape((height, width, 3))
            found = True
            if tracker is None:
                rect = (int(round(box[0] * width)), int(round(box[1] * height)),
                        max(2, int(round(box[2] * width))), max(2, int(round(box[3] * height))))
                tracker = cv2.TrackerCSRT_create()
                tracker.init(frame, rect)
            else:
                found, rect = tracker.update(frame)
                if found:
                    x, y, w, h = rect
                    last = [clamp((x + w / 2) / width, -1, 2), clamp((y + h / 2) / height, -1, 2),
                            clamp(w / width, 0, 2), clamp(h / height, 0, 2)]
                else:
                    lost += 1
            samples.append([start + k / fps * speed] + last + [bool(found)])
            if k % PROGRESS_EVERY == 0 or k + 1 == count:
                say({"progress": (k + 1) / count, "frame": k + 1, "count": count, "lost": lost})
    finally:
        if decoder.poll() is None:
            decoder.kill()
        decoder.wait()
    if len(samples) < 2:
        fail("動画から解析する映像を読み込めませんでした")

    track_record = {"method": "csrt", "samples": samples, "sourceEnd": samples[-1][0] + speed / fps, "lost": lost}
    partial = result_path + ".part"
    with open(partial, "w", encoding="utf-8") as out:
        json.dump(track_record, out)
    os.replace(partial, result_path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--request", required=True)
    parser.add_argument("--result", required=True)
    arguments = parser.parse_args()
    try:
        with open(arguments.request, encoding="utf-8") as file:
            request = json.load(file)
    except (OSError, ValueError):
        fail("解析設定を読み込めません")
    method = request.get("method")
    if method != "csrt":
        name = METHOD_NAMES.get(method, "この解析")
        fail("%sには検出モデルが必要ですが、この配布物には含まれていません" % name)
    track(request, arguments.result)


if __name__ == "__main__":
    main()
