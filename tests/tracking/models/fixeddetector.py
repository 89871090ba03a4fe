#!/usr/bin/python3
"""Writes a tiny ONNX detection network that finds one fixed box, with
Debian's python3-onnx: its output is a constant table computed from the
picture, in the shape of a real detector's output.

Usage: fixeddetector.py OUTPUT LAYOUT SIZE CLASSES CX CY W H CLASS

LAYOUT "channels" gives [1, 4 + classes, 3] (box rows first, as YOLOv8 and
later write it), "rows" gives [1, 3, 5 + classes] (one row per candidate with
an objectness score, as YOLOv5 writes it), "corners" gives [1, 3, 6] (corners,
score and class, as end-to-end networks write it). The box is the first candidate,
centre and size in input pixels, sure of CLASS; the other two candidates
score below any threshold.
"""

import sys

import numpy
import onnx
from onnx import TensorProto, helper, numpy_helper


def main():
    output, layout = sys.argv[1], sys.argv[2]
    size, classes = int(sys.argv[3]), int(sys.argv[4])
    cx, cy, w, h = (float(value) for value in sys.argv[5:9])
    kind = int(sys.argv[9])
    rows = numpy.zeros((3, 5 + classes), dtype=numpy.float32)
    rows[:, :4] = [[cx, cy, w, h], [10, 10, 8, 8], [size - 10, size - 10, 8, 8]]
    rows[0, 4] = 1.0
    rows[0, 5 + kind] = 0.95
    rows[1:, 5] = 0.01
    if layout == "channels":
        table = numpy.concatenate([rows[:, :4], rows[:, 5:]], axis=1).T[numpy.newaxis]
    elif layout == "corners":
        corners = numpy.zeros((3, 6), dtype=numpy.float32)
        corners[:, 0] = rows[:, 0] - rows[:, 2] / 2
        corners[:, 1] = rows[:, 1] - rows[:, 3] / 2
        corners[:, 2] = rows[:, 0] + rows[:, 2] / 2
        corners[:, 3] = rows[:, 1] + rows[:, 3] / 2
        corners[:, 4] = [0.95, 0.01, 0.01]
        corners[:, 5] = [kind, 0, 0]
        table = corners[numpy.newaxis]
    else:
        table = rows[numpy.newaxis]
    # The picture's mean through a 1 × 1 convolution of zero weights whose
    # bias is the table: OpenCV's importer folds nothing away and needs no
    # broadcasting.
    flat = numpy.ascontiguousarray(table).reshape(-1)
    nodes = [
        helper.make_node("GlobalAveragePool", ["images"], ["mean"]),
        helper.make_node("Conv", ["mean", "weights", "table"], ["column"], kernel_shape=[1, 1]),
        helper.make_node("Reshape", ["column", "shape"], ["output0"]),
    ]
    graph = helper.make_graph(
        nodes, "fixed",
        [helper.make_tensor_value_info("images", TensorProto.FLOAT, [1, 3, size, size])],
        [helper.make_tensor_value_info("output0", TensorProto.FLOAT, list(table.shape))],
        [numpy_helper.from_array(numpy.zeros((flat.size, 3, 1, 1), dtype=numpy.float32), "weights"),
         numpy_helper.from_array(flat, "table"),
         numpy_helper.from_array(numpy.array(table.shape, dtype=numpy.int64), "shape")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, output)


if __name__ == "__main__":
    main()
