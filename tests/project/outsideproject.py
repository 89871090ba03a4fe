#!/usr/bin/python3
"""Writes project files as another program would: with Python's own JSON writer,
sealed with a digest computed here from the file format's definition (SHA-256
of the document without "integrity" in Qt's compact JSON: no blanks, every
object's keys in UTF-16 code-unit order), once as raw UTF-8 and once with
\\u escapes, each with its keys in an order of its own.

usage: outsideproject.py BASE.json FOLDER

FOLDER receives raw.vstudio and escaped.vstudio (sealed), raw-changed.vstudio
and escaped-changed.vstudio (one value changed after sealing), raw-unknown.vstudio
and escaped-unknown.vstudio (unsealed; a clip with the unknown parameters "！"
and "😀").
"""
import copy
import hashlib
import json
import sys


def utf16(key):
    return key.encode("utf-16-be")


def ordered(value, key=utf16, reverse=False):
    if isinstance(value, dict):
        return {k: ordered(value[k], key, reverse) for k in sorted(value, key=key, reverse=reverse)}
    if isinstance(value, list):
        return [ordered(v, key, reverse) for v in value]
    return value


def digest(document):
    text = json.dumps(ordered(document), ensure_ascii=False, separators=(",", ":"))
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def write(path, document, escaped):
    # Code-point order, reversed for the escaped file: neither is the order the
    # digest is taken in.
    layout = ordered(document, key=lambda k: k, reverse=escaped)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(layout, out, ensure_ascii=escaped, indent=1)


def main():
    base_path, folder = sys.argv[1], sys.argv[2]
    with open(base_path, encoding="utf-8") as source:
        document = json.load(source)
    document["！注意"] = "全角"
    document["😀笑顔"] = 1
    document["ｶ"] = "半角"
    document["🎬"] = 2.5e-07
    document["\ufeffメモ"] = "\ufeff先頭"
    document["注記"] = {"ｶﾞ": [0.30000000000000004, "😀"], "🎞": {"！": True, "a": None}}

    sealed = copy.deepcopy(document)
    sealed["integrity"] = {"algorithm": "sha256", "digest": digest(document)}
    changed = copy.deepcopy(sealed)
    changed["ｶ"] = "半角!"
    unknown = copy.deepcopy(document)
    unknown["compositions"]["main"]["clips"][0]["params"] = {"！": 1, "😀": 1}

    for spelling, escaped in (("raw", False), ("escaped", True)):
        write(f"{folder}/{spelling}.vstudio", sealed, escaped)
        write(f"{folder}/{spelling}-changed.vstudio", changed, escaped)
        write(f"{folder}/{spelling}-unknown.vstudio", unknown, escaped)


if __name__ == "__main__":
    main()
