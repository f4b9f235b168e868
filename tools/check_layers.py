#!/usr/bin/env python3
"""Checks that every #include points down the layers.

Usage: tools/check_layers.py [ROOT]   (ROOT defaults to the source tree)

Each include is resolved the way the build finds it: beside the including
file, then from the root, then from include/. The folder it lands in must be
one the including file's folder may use. Includes that resolve to no file of
the tree (system, Qt, generated headers) are not layers and are skipped.
Prints "file:line: ..." for every upward include and exits 1 if there is one.
"""
import os
import re
import sys

# Top folder -> the top folders its files may include. A folder not listed
# here is not checked.
MAY_USE = {
    "include": {"include"},
    "common": {"common", "include"},
    "Plotwick": {"Plotwick", "common", "include"},
    "Velquist": {"Velquist", "common", "include"},
    "OstrevinService": {"OstrevinService", "common", "include", "ctp"},
}
# Tests (name_test.cpp) may also drive the simulated front in ctp/.
TESTS_MAY_ALSO_USE = {"ctp"}

# Layers inside a top folder, bottom to top, each named by its folder. A file
# of one may include its own layer and those below it, and the folders its
# top folder may use; a file of the top folder in none of them (the library's
# entry) may include every layer. Includes between different top folders are
# judged by MAY_USE alone.
INNER_LAYERS = {
    "OstrevinService": ["OstrevinService/core", "OstrevinService/engine", "OstrevinService/service"],
}
# Helpers every test of a top folder may use, and that may use its lowest
# layer.
TEST_HELPERS = {
    "OstrevinService": "OstrevinService/test_support",
}
# Test sources and the helpers beside them (name_test.cpp, name_test_util.h,
# name_test_support.h).
TEST_FILE = re.compile(r"_test(\.cpp|_\w+\.h)$")

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def top_folder(root, path):
    rel = os.path.relpath(path, root)
    return rel.split(os.sep, 1)[0]


def inner_layer(top, rel):
    """The inner layer folder of a file (relative path with '/'), or None."""
    for layer in INNER_LAYERS.get(top, []) + [TEST_HELPERS.get(top)]:
        if layer and (rel + "/").startswith(layer + "/"):
            return layer
    return None


def inner_allowed(top, layer, is_test):
    """The inner layers a file of layer may include; None for all of them."""
    layers = INNER_LAYERS.get(top, [])
    helpers = TEST_HELPERS.get(top)
    if layer is None:
        return None
    if layer == helpers:
        allowed = set(layers[:1]) | {helpers}
    else:
        allowed = set(layers[:layers.index(layer) + 1])
        if is_test and helpers:
            allowed.add(helpers)
    return allowed


def resolve(root, including_dir, name):
    for base in (including_dir, root, os.path.join(root, "include")):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def check(root):
    root = os.path.abspath(root)
    faults = []
    for top in sorted(MAY_USE):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, f)
                rel = os.path.relpath(path, root)
                allowed = MAY_USE[top]
                if f.endswith("_test.cpp"):
                    allowed = allowed | TESTS_MAY_ALSO_USE
                is_test = bool(TEST_FILE.search(f))
                inner = inner_allowed(top, inner_layer(top, rel.replace(os.sep, "/")), is_test)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(root, folder, m.group(1))
                        if target is None or not target.startswith(root + os.sep):
                            continue
                        layer = top_folder(root, target)
                        if layer not in allowed:
                            faults.append(f"{rel}:{number}: {top}/ may not include {layer}/ "
                                          f"(\"{m.group(1)}\")")
                            continue
                        if layer != top or inner is None:
                            continue
                        target_rel = os.path.relpath(target, root).replace(os.sep, "/")
                        target_layer = inner_layer(top, target_rel)
                        if target_layer is not None and target_layer not in inner:
                            own = inner_layer(top, rel.replace(os.sep, "/"))
                            faults.append(f"{rel}:{number}: {own}/ may not include {target_layer}/ "
                                          f"(\"{m.group(1)}\")")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(root)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
