#!/usr/bin/env python3
"""Reads the polyline OBJ files of the yarn export: prints JSON with each object's name, its
vertices (x, y, z, r, g, b) and its polylines as 1-based indices counted across the file."""
import json
import sys


def read(path):
    objects = []
    count = 0
    with open(path, encoding="ascii") as lines:
        for number, line in enumerate(lines, 1):
            if not line.endswith("\n"):
                raise SystemExit(f"line {number} has no line feed")
            words = line.split()
            if not words or words[0] == "#":
                continue
            if words[0] == "o":
                objects.append({"name": words[1], "vertices": [], "lines": []})
            elif words[0] == "v":
                if len(words) != 7:
                    raise SystemExit(f"line {number}: a vertex has {len(words) - 1} numbers")
                objects[-1]["vertices"].append([float(w) for w in words[1:]])
                count += 1
            elif words[0] == "l":
                indices = [int(w) for w in words[1:]]
                if any(i < 1 or i > count for i in indices):
                    raise SystemExit(f"line {number}: an index out of range")
                objects[-1]["lines"].append(indices)
            else:
                raise SystemExit(f"line {number}: unknown statement {words[0]}")
    return objects


if __name__ == "__main__":
    json.dump(read(sys.argv[1]), sys.stdout)
