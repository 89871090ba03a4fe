#!/usr/bin/python3
"""The tracking worker: follows objects through a source range of a video
with OpenCV (Debian's python3-opencv) and writes what it found.

Usage: worker.py --request REQUEST.json --result RESULT.json

The request names the source file ("input"), the ffmpeg that decodes it, the
first analysed source second ("sourceStart"), the project rate ("fps"), the
clip's speed, the number of analysed frames ("count"), the box on the first
frame (left, top, width, height as fractions of the picture), the method and
the cancel file, whose appearance asks the worker to stop.

Methods:
  csrt        follows the boxed region with the CSRT tracker;
  face        follows the boxed face: the face cascades find faces every few
              frames, the one that overlaps the last box wins, and the tracker
              carries the box between detections and while the face is turned;
  faces       finds every face (frontal cascade), follows each with a tracker
              of its own, re-associates detections by overlap (frontal and
              profile), and reports at most eight faces as tracks;
  yolo        a detection network in ONNX form: the request's "customModel"
              (its "path", "input_size", "labels", optional "threshold"), or
              the engine folder's "yolo26m-seg.onnx"; detects on each frame,
              keeps the box that best overlaps the last one and falls back to
              the tracker between detections;
  rfdetr      the same with the engine folder's "rfdetr-seg-large.onnx";
  detectframe the start frame's detections, with the detector the request
              names ("face", "yolo" with or without a custom model, "rfdetr";
              "csrt" looks with the YOLO network).
The network outputs read are [1, 4 + classes (+ more), N] and
[1, N, 5 + classes (+ more)] with boxes as centre and size in input pixels,
[1, N, 6] rows of corners, score and class of end-to-end networks, and the
pair of box and logit outputs of DETR-style networks (boxes as centre and
size in fractions of the picture, the input standardised per channel). Every other method, and a
method whose network file is absent, answers with one error line.

Standard output: one JSON object per line (stage and backend, progress with
frame and count and the frames lost or faces found so far, or an error). On
success the result file holds one motion track (a sample [time, centre x,
centre y, width, height, valid] per analysed frame at sourceStart + k / fps *
speed, "sourceEnd" one frame after the last sample, "lost", "method" and
"model"), the faces' "tracks" and "extraFaces", or the start frame's
"detections"; the exit code is 0.

The editor starts this script in isolated mode ("-I"), so it imports only the
standard library and the system's packages (Debian's python3-opencv).
"""

import argparse
import json
import math
import os
import subprocess
import sys

# Decoding this wide is enough for the box tracker and keeps long runs quick.
WORK_WIDTH = 640
# Faces are searched at this width: the frontal cascade needs faces of about
# 24 pixels, which a 1080p picture halved still gives for faces of 50.
FACE_WIDTH = 960
PROGRESS_EVERY = 5
# The cascades run on every third frame; the trackers carry the boxes between.
DETECT_EVERY = 3
# A face undetected for this many seconds ends its track.
FACE_HOLD_SECONDS = 1.5
MAX_FACES = 8
# Detections that overlap the last box at least this much are the same object.
SAME_OBJECT_OVERLAP = 0.25
NMS_OVERLAP = 0.45
DEFAULT_THRESHOLD = 0.25

ENGINE = os.path.dirname(os.path.abspath(__file__))
# The networks a complete engine folder carries, by method.
PRESET_NETWORKS = {
    "yolo": ("yolo26m-seg.onnx", "YOLO26m", 640, False),
    "rfdetr": ("rfdetr-seg-large.onnx", "RF-DETR", 560, True),
}
IMAGENET_MEAN = [[[[0.485]], [[0.456]], [[0.406]]]]
IMAGENET_DEVIATION = [[[[0.229]], [[0.224]], [[0.225]]]]
PRESET_CLASSES = 80
CASCADE_FOLDERS = ["/usr/share/opencv4", "/usr/share/opencv", "/usr/local/share/opencv4"]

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


def refuse(method):
    fail("%sには検出モデルが必要ですが、この配布物には含まれていません" % METHOD_NAMES.get(method, "この解析"))


def clamp(value, low, high):
    return max(low, min(high, value))


def work_size(width, height, widest):
    """The decoded picture size: the source's, narrowed to widest, even."""
    if width <= 0 or height <= 0:
        return 0, 0
    if width > widest:
        height = height * widest / width
        width = widest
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


def write_result(path, record):
    partial = path + ".part"
    with open(partial, "w", encoding="utf-8") as out:
        json.dump(record, out)
    os.replace(partial, path)


class Source:
    """The analysed frames of the request, decoded by its ffmpeg at a reduced width."""

    def __init__(self, request, widest):
        self.ffmpeg = request.get("ffmpeg") or ""
        if not self.ffmpeg:
            fail("FFmpegが見つからないため、動画を読み込めません")
        self.path = request.get("input") or ""
        self.fps = float(request.get("fps") or 0)
        self.speed = float(request.get("speed") or 1)
        self.start = float(request.get("sourceStart") or 0)
        self.count = int(request.get("count") or 0)
        self.box = [float(value) for value in request.get("box") or []]
        self.cancel = request.get("cancel") or ""
        if self.fps <= 0 or self.speed <= 0 or self.count < 1 or len(self.box) != 4:
            fail("解析の設定が不正です")
        width, height = int(request.get("width") or 0), int(request.get("height") or 0)
        if width <= 0 or height <= 0:
            width, height = probe_size(self.ffmpeg, self.path)
        self.width, self.height = work_size(width, height, widest)
        if self.width <= 0:
            fail("動画の大きさを読み取れません")

    def time(self, k):
        return self.start + k / self.fps * self.speed

    def end(self, samples):
        return samples[-1][0] + self.speed / self.fps

    def seconds(self, frames):
        """Source seconds that frames analysed frames span."""
        return frames / self.fps * self.speed

    def box_rect(self):
        """The request's box in pixels of the decoded picture."""
        x, y, w, h = self.box
        return (x * self.width, y * self.height, max(2.0, w * self.width), max(2.0, h * self.height))

    def normalised(self, rect):
        x, y, w, h = rect
        return [clamp((x + w / 2) / self.width, -1, 2), clamp((y + h / 2) / self.height, -1, 2),
                clamp(w / self.width, 0, 2), clamp(h / self.height, 0, 2)]

    def frames(self, count=None):
        """(index, BGR picture) for each analysed frame: the source sampled every
        speed / fps seconds from the first analysed second. Stops the worker
        when the cancel file appears."""
        import numpy

        count = self.count if count is None else count
        rate = self.fps / self.speed
        command = [self.ffmpeg, "-nostdin", "-loglevel", "error", "-ss", "%.6f" % self.start, "-i", self.path,
                   "-an", "-sn", "-vf", "fps=%.9f,scale=%d:%d" % (rate, self.width, self.height),
                   "-frames:v", str(count), "-f", "rawvideo", "-pix_fmt", "bgr24", "-"]
        decoder = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        size = self.width * self.height * 3
        try:
            for k in range(count):
                if self.cancel and os.path.exists(self.cancel):
                    decoder.kill()
                    sys.exit(2)
                data = decoder.stdout.read(size)
                if len(data) < size:
                    break
                yield k, numpy.frombuffer(data, dtype=numpy.uint8).reshape((self.height, self.width, 3))
        finally:
            if decoder.poll() is None:
                decoder.kill()
            decoder.wait()

    def progress(self, k, **counts):
        if k % PROGRESS_EVERY == 0 or k + 1 == self.count:
            record = {"progress": (k + 1) / self.count, "frame": k + 1, "count": self.count}
            record.update(counts)
            say(record)


def overlap(a, b):
    """Intersection over union of two (x, y, w, h) boxes."""
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    inner = max(0.0, right - left) * max(0.0, bottom - top)
    union = a[2] * a[3] + b[2] * b[3] - inner
    return inner / union if union > 0 else 0.0


def same_object(box, rect, gap):
    """How well box continues rect, last seen gap seconds ago (0 for none):
    by overlap, or for an object out of sight a while by its centre lying
    within reach of where it was: half its size, and two sizes more for
    each second away."""
    value = overlap(box[:4], rect)
    if value >= SAME_OBJECT_OVERLAP:
        return value
    if gap <= 0:
        return 0.0
    reach = max(rect[2], rect[3]) * (0.5 + 2 * gap)
    distance = math.hypot(box[0] + box[2] / 2 - rect[0] - rect[2] / 2, box[1] + box[3] / 2 - rect[1] - rect[3] / 2)
    return SAME_OBJECT_OVERLAP * 0.5 if distance <= reach else 0.0


def inside(box, rect):
    """Whether box's centre lies within rect."""
    cx, cy = box[0] + box[2] / 2, box[1] + box[3] / 2
    return rect[0] <= cx <= rect[0] + rect[2] and rect[1] <= cy <= rect[1] + rect[3]


def best_match(boxes, rect, gap=0.0):
    """The box that continues rect best, when it is the same object at all."""
    best, score = None, 0.0
    for box in boxes:
        value = same_object(box, rect, gap)
        if value > score:
            best, score = box, value
    return best


def new_tracker(cv2, frame, rect):
    tracker = cv2.TrackerCSRT_create()
    x, y, w, h = rect
    tracker.init(frame, (int(round(x)), int(round(y)), max(2, int(round(w))), max(2, int(round(h)))))
    return tracker


# ------------------------------------------------------------ faces

def cascade(cv2, folder, name):
    for root in CASCADE_FOLDERS:
        path = os.path.join(root, folder, name)
        if os.path.isfile(path):
            classifier = cv2.CascadeClassifier(path)
            if not classifier.empty():
                return classifier
    fail("顔の検出器（OpenCVの顔カスケード %s）が見つかりません。opencv-data をインストールしてください" % name)


class FaceFinder:
    """OpenCV's frontal and profile face cascades on grey pictures."""

    def __init__(self, cv2):
        self.cv2 = cv2
        self.frontal = cascade(cv2, "haarcascades", "haarcascade_frontalface_default.xml")
        self.profile = cascade(cv2, "haarcascades", "haarcascade_profileface.xml")

    def grey(self, frame):
        return self.cv2.cvtColor(frame, self.cv2.COLOR_BGR2GRAY)

    def frontal_faces(self, grey):
        """(x, y, w, h, score) of every frontal face."""
        boxes, _, weights = self.frontal.detectMultiScale3(grey, scaleFactor=1.1, minNeighbors=5,
                                                           minSize=(24, 24), outputRejectLevels=True)
        # The cascade's last-stage weight grows with its confidence; squashed into 0..1.
        return [(float(x), float(y), float(w), float(h), 1 - math.exp(-max(0.0, float(weight)) / 3))
                for (x, y, w, h), weight in zip(boxes, weights)]

    def profile_faces(self, grey, rect):
        """Profile faces (looking either way) near rect, for a face that has turned."""
        x, y, w, h = rect
        left, top = int(max(0, x - w)), int(max(0, y - h))
        right, bottom = int(min(grey.shape[1], x + 2 * w)), int(min(grey.shape[0], y + 2 * h))
        if right - left < 24 or bottom - top < 24:
            return []
        part = grey[top:bottom, left:right]
        found = []
        for flipped in (False, True):
            picture = self.cv2.flip(part, 1) if flipped else part
            for (fx, fy, fw, fh) in self.profile.detectMultiScale(picture, scaleFactor=1.1, minNeighbors=4,
                                                                  minSize=(24, 24)):
                if flipped:
                    fx = part.shape[1] - fx - fw
                found.append((float(left + fx), float(top + fy), float(fw), float(fh), 0.5))
        return found


class Face:
    """One face being followed: its tracker, its last box, when the cascades
    last found it and its samples from the frame it was first found."""

    def __init__(self, cv2, frame, k, rect):
        self.tracker = new_tracker(cv2, frame, rect)
        self.rect = rect
        self.first = k
        self.seen = k
        self.detections = 1
        self.samples = []

    def steady(self, runs_alive):
        """Found often enough to be a face: a pattern the cascade mistakes
        for one shows up now and then, a real face in most searches."""
        return self.detections >= max(2, 0.3 * runs_alive)

    def valid_count(self):
        return sum(1 for sample in self.samples if sample[5])


def search_faces(cv2, finder, source, k, frame, grey, live, found):
    """One search of the cascades at frame k: a face being followed that they
    find again is put back on what they found, a face they find that none
    continues joins live, and of two trackers on one face the better-found
    stays. found holds this frame's box of each face in live, by its id."""
    detections = finder.frontal_faces(grey)
    guesses = {id(face): found.get(id(face), face.rect) for face in live}

    def gap(face):
        return source.seconds(max(0, k - face.seen - DETECT_EVERY))

    def confirm(face, match):
        face.rect = match[:4]
        face.seen = k
        face.detections += 1
        face.tracker = new_tracker(cv2, frame, face.rect)
        found[id(face)] = face.rect

    # Frontal detections go to the faces they continue best, each once.
    pairs = []
    for face in live:
        for n, detection in enumerate(detections):
            score = same_object(detection, guesses[id(face)], gap(face))
            if score > 0:
                pairs.append((score, face, n))
    pairs.sort(key=lambda pair: -pair[0])
    taken, confirmed = set(), set()
    for score, face, n in pairs:
        if n not in taken and id(face) not in confirmed:
            taken.add(n)
            confirmed.add(id(face))
            confirm(face, detections[n])
    # A face the frontal cascade missed may have turned: a profile
    # near it, that is no other face's, continues it.
    for face in live:
        if id(face) in confirmed:
            continue
        others = [guesses[id(other)] for other in live if other is not face]
        profiles = [box for box in finder.profile_faces(grey, guesses[id(face)])
                    if not any(inside(box, other) for other in others)]
        match = best_match(profiles, guesses[id(face)], gap(face))
        if match is not None:
            confirm(face, match)
    for n, detection in enumerate(detections):
        if n not in taken and not any(inside(detection, guess) or overlap(detection[:4], guess)
                                      >= SAME_OBJECT_OVERLAP for guess in guesses.values()):
            face = Face(cv2, frame, k, detection[:4])
            live.append(face)
            found[id(face)] = face.rect
    # Two trackers that came to sit on one face: the better-found stays.
    for face in sorted(live, key=lambda face: face.detections):
        rect = found.get(id(face), face.rect)
        if any(other is not face and overlap(rect, found.get(id(other), other.rect)) >= 0.4
               and other.detections >= face.detections for other in live):
            live.remove(face)


def kept_faces(followed, short):
    """The followed faces worth a track, those found most first: steady ones
    (any with short, a run too short for two searches) with at least two
    samples once the samples after they were last seen are dropped."""
    kept = []
    for face in followed:
        alive = (len(face.samples) + DETECT_EVERY - 1) // DETECT_EVERY
        while face.samples and not face.samples[-1][5]:
            face.samples.pop()
        if (short or face.steady(alive)) and len(face.samples) >= 2:
            kept.append(face)
    kept.sort(key=lambda face: -face.valid_count())
    return kept


def faces(request, result_path):
    import cv2

    source = Source(request, FACE_WIDTH)
    finder = FaceFinder(cv2)
    hold = max(DETECT_EVERY + 1, int(round(FACE_HOLD_SECONDS * source.fps / source.speed)))
    say({"stage": "faces", "backend": "cpu", "status": "顔を検出しています"})
    live, ended = [], []
    for k, frame in source.frames():
        grey = finder.grey(frame)
        found = {}
        for face in live:
            ok, rect = face.tracker.update(frame)
            if ok:
                found[id(face)] = tuple(float(v) for v in rect)
        if k % DETECT_EVERY == 0:
            search_faces(cv2, finder, source, k, frame, grey, live, found)
        for face in list(live):
            if k - face.seen > hold:
                live.remove(face)
                ended.append(face)
                continue
            rect = found.get(id(face))
            if rect is not None:
                face.rect = rect
            face.samples.append([source.time(k)] + source.normalised(face.rect) + [rect is not None])
        source.progress(k, faces=len(live) + len(ended))

    kept = kept_faces(ended + live, source.count <= DETECT_EVERY)
    chosen = sorted(kept[:MAX_FACES], key=lambda face: face.first)
    tracks = [{"method": "faces", "samples": face.samples, "sourceEnd": source.end(face.samples),
               "lost": len(face.samples) - face.valid_count()} for face in chosen]
    write_result(result_path, {"method": "faces", "tracks": tracks, "extraFaces": len(kept) - len(chosen)})


# ------------------------------------------------------------ detection networks

class Network:
    """A detection network in ONNX form run by OpenCV's dnn module on the CPU."""

    def __init__(self, cv2, path, name, input_size, classes, threshold, standardise=False):
        self.cv2 = cv2
        self.standardise = standardise
        self.name = name
        self.size = int(input_size)
        self.classes = int(classes)
        self.threshold = float(threshold)
        try:
            self.net = cv2.dnn.readNetFromONNX(path)
        except cv2.error:
            self.broken()
        self.net.setPreferableBackend(cv2.dnn.DNN_BACKEND_OPENCV)
        self.net.setPreferableTarget(cv2.dnn.DNN_TARGET_CPU)
        self.outputs = self.net.getUnconnectedOutLayersNames()

    def broken(self):
        fail("検出モデル「%s」を読み込めません（OpenCVで読めるONNXの検出モデルではありません）" % self.name)

    def detect(self, frame):
        """(x, y, w, h, score, class) in pixels of frame, after non-maximum suppression."""
        import numpy

        height, width = frame.shape[:2]
        blob = self.cv2.dnn.blobFromImage(frame, 1 / 255.0, (self.size, self.size), swapRB=True, crop=False)
        if self.standardise:
            # DETR-style networks are trained on pictures standardised per channel.
            blob = ((blob - IMAGENET_MEAN) / IMAGENET_DEVIATION).astype(numpy.float32)
        try:
            self.net.setInput(blob)
            outputs = [numpy.asarray(output, dtype=numpy.float32) for output in self.net.forward(self.outputs)]
        except self.cv2.error:
            self.broken()
        boxes, scores, kinds = self.decode(outputs, width, height)
        kept = []
        if boxes:
            chosen = self.cv2.dnn.NMSBoxes(boxes, scores, self.threshold, NMS_OVERLAP)
            for i in numpy.array(chosen).flatten():
                kept.append(tuple(boxes[i]) + (scores[i], kinds[i]))
        return kept

    def decode(self, outputs, width, height):
        import numpy

        planes = [output.reshape(output.shape[-2:]) if output.ndim >= 2 else output for output in outputs]
        pair = [plane for plane in planes if plane.ndim == 2]
        if len(pair) >= 2 and any(plane.shape[1] == 4 for plane in pair):
            # DETR style: boxes as fractions of the picture, one logit row per query.
            places = next(plane for plane in pair if plane.shape[1] == 4)
            logits = next(plane for plane in pair if plane is not places)
            if logits.shape[0] != places.shape[0]:
                self.unreadable()
            probabilities = 1 / (1 + numpy.exp(-logits))
            centres = places * numpy.array([width, height, width, height], dtype=numpy.float32)
            return self.collect(centres, probabilities, 1.0, 1.0)
        plane = pair[0] if pair else None
        if plane is None:
            self.unreadable()
        rows, columns = plane.shape
        classes = self.classes
        scale_x, scale_y = width / self.size, height / self.size
        if rows == 4 + classes or (rows > 4 + classes and columns > rows):
            rows_first = plane.T
            return self.collect(rows_first[:, :4], rows_first[:, 4:4 + classes], scale_x, scale_y)
        if columns == 6 and classes > 1:
            # End-to-end networks (YOLO26's own export): corners, score and
            # class per row, already without overlapping boxes.
            corners = plane[:, :4]
            centres = numpy.stack([(corners[:, 0] + corners[:, 2]) / 2, (corners[:, 1] + corners[:, 3]) / 2,
                                   corners[:, 2] - corners[:, 0], corners[:, 3] - corners[:, 1]], axis=1)
            probabilities = numpy.zeros((plane.shape[0], classes), dtype=numpy.float32)
            kinds = numpy.clip(plane[:, 5].astype(numpy.int64), 0, classes - 1)
            probabilities[numpy.arange(plane.shape[0]), kinds] = plane[:, 4]
            return self.collect(centres, probabilities, scale_x, scale_y)
        if columns >= 5 + classes:
            probabilities = plane[:, 5:5 + classes] * plane[:, 4:5]
            return self.collect(plane[:, :4], probabilities, scale_x, scale_y)
        self.unreadable()

    def collect(self, centres, probabilities, scale_x, scale_y):
        boxes, scores, kinds = [], [], []
        if probabilities.shape[1] == 0:
            return boxes, scores, kinds
        best = probabilities.argmax(axis=1)
        for i in range(centres.shape[0]):
            score = float(probabilities[i, best[i]])
            if not score >= self.threshold:
                continue
            cx, cy, w, h = (float(v) for v in centres[i])
            w, h = w * scale_x, h * scale_y
            if not (w > 0 and h > 0 and math.isfinite(cx) and math.isfinite(cy)):
                continue
            boxes.append([cx * scale_x - w / 2, cy * scale_y - h / 2, w, h])
            scores.append(score)
            kinds.append(int(best[i]))
        return boxes, scores, kinds

    def unreadable(self):
        fail("検出モデル「%s」の出力の形を読み取れません" % self.name)


def network_for(cv2, request, method):
    """The request's custom model, else the engine folder's network for method;
    None when this engine folder has none."""
    custom = request.get("customModel")
    if isinstance(custom, dict) and custom.get("path"):
        labels = custom.get("labels") if isinstance(custom.get("labels"), list) else []
        threshold = custom.get("threshold")
        if not isinstance(threshold, (int, float)) or not 0 < threshold < 1:
            threshold = DEFAULT_THRESHOLD
        name = custom.get("name") if isinstance(custom.get("name"), str) and custom.get("name") else "model.onnx"
        return Network(cv2, custom["path"], name, custom.get("input_size") or 640, max(1, len(labels)), threshold,
                       custom.get("architecture") == "rfdetr-seg")
    preset = PRESET_NETWORKS.get(method)
    if preset is None:
        return None
    path = os.path.join(ENGINE, preset[0])
    if not os.path.isfile(path):
        return None
    return Network(cv2, path, preset[1], preset[2], PRESET_CLASSES, DEFAULT_THRESHOLD, preset[3])


# ------------------------------------------------------------ one object

def follow(source, record, detect, status):
    """One motion track of the boxed object: the detection that overlaps the
    last box best, where detect gives one, else the tracker's box."""
    import cv2

    say({"stage": "track", "backend": "cpu", "status": status})
    tracker = None
    samples = []
    lost = 0
    rect = source.box_rect()
    matched = 0
    for k, frame in source.frames():
        found = True
        gap = source.seconds(max(0, k - matched - DETECT_EVERY))
        match = best_match(detect(frame, k), rect, gap) if detect else None
        if match is not None:
            matched = k
        if tracker is None:
            rect = match[:4] if match else rect
            tracker = new_tracker(cv2, frame, rect)
        elif match is not None:
            rect = match[:4]
            tracker = new_tracker(cv2, frame, rect)
        else:
            found, guess = tracker.update(frame)
            if found:
                rect = tuple(float(v) for v in guess)
            else:
                lost += 1
        samples.append([source.time(k)] + source.normalised(rect) + [bool(found)])
        source.progress(k, lost=lost)
    if len(samples) < 2:
        fail("動画から解析する映像を読み込めませんでした")
    record.update({"samples": samples, "sourceEnd": source.end(samples), "lost": lost})
    return record


def track(request, result_path):
    import cv2

    method = request.get("method")
    if method == "csrt":
        record = follow(Source(request, WORK_WIDTH), {"method": "csrt"}, None, "CSRTで追跡しています")
    elif method == "face":
        finder = FaceFinder(cv2)

        def faces_near(frame, k):
            return finder.frontal_faces(finder.grey(frame)) if k % DETECT_EVERY == 0 else []

        record = follow(Source(request, FACE_WIDTH), {"method": "face", "model": "顔"}, faces_near,
                        "顔を追跡しています")
    else:
        network = network_for(cv2, request, method)
        if network is None:
            refuse(method)
        record = follow(Source(request, WORK_WIDTH), {"method": method, "model": network.name},
                        lambda frame, k: network.detect(frame), "%sで検出して追跡しています" % network.name)
    write_result(result_path, record)


def detect_frame(request, result_path):
    import cv2

    detector = request.get("detector")
    if detector == "face":
        finder = FaceFinder(cv2)
        source = Source(request, FACE_WIDTH)

        def find(frame):
            return [box + (0,) for box in finder.frontal_faces(finder.grey(frame))]
    else:
        network = network_for(cv2, request, "yolo" if detector == "csrt" else detector)
        if network is None:
            refuse("detectframe")
        source = Source(request, WORK_WIDTH)
        find = network.detect
    say({"stage": "detect", "backend": "cpu", "status": "開始位置の映像で検出しています"})
    detections = []
    for k, frame in source.frames(1):
        for (x, y, w, h, score, kind) in find(frame):
            left, top = clamp(x / source.width, 0, 1), clamp(y / source.height, 0, 1)
            detections.append({"box": [left, top, clamp(w / source.width, 0, 1 - left),
                                       clamp(h / source.height, 0, 1 - top)],
                               "classId": int(kind), "score": clamp(float(score), 0, 1)})
        say({"progress": 1, "frame": 1, "count": 1, "found": len(detections)})
    write_result(result_path, {"detections": detections})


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
    if method in ("csrt", "face", "yolo", "rfdetr"):
        track(request, arguments.result)
    elif method == "faces":
        faces(request, arguments.result)
    elif method == "detectframe":
        detect_frame(request, arguments.result)
    else:
        refuse(method)


if __name__ == "__main__":
    main()
