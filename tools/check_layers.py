#!/usr/bin/env python3
"""Checks that every #include points down the layers.

Usage: tools/check_layers.py [ROOT] [--build DIR]   (ROOT defaults to the source tree)

The layers and what each may include are the build's own table,
cmake/layers.cmake (beside this script's tree). The build lets a target
include only from the roots of its layer and the layers below it, so an
upward include spelt from the tree's root fails to compile; this check says
the same faster, by file and line, and also catches what the compiler lets
through: a relative include ("../engine/x.h") resolved beside the file.

Each include is resolved the way the build finds it: beside the including
file, then from the tree's root (a layer's folder), then from include/. The
layer it lands in must be one the including file's layer may use. Includes
that resolve to no file of the tree (system, Qt, generated headers) are not
layers and are skipped. Prints "file:line: ..." for every upward include.

With --build DIR it also reads DIR/compile_commands.json and checks that no
file is compiled with a source folder as include root (other than include/
and ctp/include/, which are the roots of the include and ctp layers) nor with
the root of a layer its own may not use; a test target's sources count as
tests. Exits 1 if anything is found.
"""
import argparse
import json
import os
import re
import shlex
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LAYERS_FILE = os.path.join(HERE, "..", "cmake", "layers.cmake")

# Tests and their helpers (TEST_FILE) may also drive the simulated front in ctp/.
TESTS_MAY_ALSO_USE = {"ctp"}
# Helpers every test of these layers may use (tests and the helpers beside
# them: name_test.cpp, name_test_util.h, name_test_support.h).
TEST_HELPERS = {"test_support": {"core", "engine", "service"}}
TEST_FILE = re.compile(r"_test(\.cpp|_\w+\.h)$")
# Include folders of the source tree, each the root of a layer: the
# host-facing headers (the include layer itself) and the CTP API's headers.
SOURCE_INCLUDE_ROOTS = {"include": "include", "ctp/include": "ctp"}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def read_layers(path):
    """name -> (folder, names of the layers it may include, its own among them)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    table = re.search(r"set\(OSTREVIN_LAYERS\b(.*?)\)", text, re.S)
    if not table:
        raise SystemExit(f"{path}: no OSTREVIN_LAYERS table")
    layers = {}
    for row in re.findall(r'"([^"]*)"', table.group(1)):
        name, folder, *sees = row.split()
        layers[name] = (folder, {name, *sees})
    return layers


class Layers:
    def __init__(self, root, layers):
        self.root = os.path.realpath(root)
        self.layers = layers
        # Longest folder first, so a layer inside another's folder wins.
        self.by_folder = sorted(((folder, name) for name, (folder, _) in layers.items()),
                                key=lambda fn: -len(fn[0]))

    def rel(self, path):
        return os.path.relpath(path, self.root).replace(os.sep, "/")

    def layer_of(self, rel):
        for folder, name in self.by_folder:
            if (rel + "/").startswith(folder + "/"):
                return name
        return None

    def folder_of(self, rel):
        """The folder that names rel in a message: its layer's, else its top folder."""
        layer = self.layer_of(rel)
        return self.layers[layer][0] if layer else rel.split("/", 1)[0]

    def allowed(self, layer, filename, in_test_target=False):
        allowed = set(self.layers[layer][1])
        if TEST_FILE.search(filename) or in_test_target:
            allowed |= TESTS_MAY_ALSO_USE
            allowed |= {h for h, users in TEST_HELPERS.items() if layer in users}
        return allowed

    def resolve(self, including_dir, name):
        for base in (including_dir, self.root, os.path.join(self.root, "include")):
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                return candidate
        return None

    def check_includes(self):
        faults = []
        for name in sorted(self.layers):
            top = os.path.join(self.root, self.layers[name][0])
            for folder, dirs, files in os.walk(top):
                dirs.sort()
                for f in sorted(files):
                    if not f.endswith(SOURCE_SUFFIXES):
                        continue
                    path = os.path.join(folder, f)
                    rel = self.rel(path)
                    if self.layer_of(rel) != name:
                        continue  # a layer nested in this one's folder checks it
                    faults += self.check_file(path, rel, name)
        return sorted(faults, key=lambda f: (f.split(":")[0], int(f.split(":")[1])))

    def check_file(self, path, rel, layer):
        faults = []
        allowed = self.allowed(layer, os.path.basename(path))
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = self.resolve(os.path.dirname(path), m.group(1))
                if target is None or not target.startswith(self.root + os.sep):
                    continue
                target_rel = self.rel(target)
                if self.layer_of(target_rel) not in allowed:
                    faults.append(f"{rel}:{number}: {self.layers[layer][0]}/ may not include "
                                  f"{self.folder_of(target_rel)}/ (\"{m.group(1)}\")")
        return faults

    def check_build(self, build):
        """Faults of the include roots in build/compile_commands.json."""
        build = os.path.realpath(build)
        layer_roots = os.path.join(build, "layers")
        with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
            commands = json.load(f)
        faults = set()
        for entry in commands:
            source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
            if not source.startswith(self.root + os.sep) or source.startswith(build + os.sep):
                continue  # generated (moc) files sit in no layer
            rel = self.rel(source)
            layer = self.layer_of(rel)
            args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            target = re.search(r"CMakeFiles/([^/]+)\.dir/", " ".join(args))
            in_test_target = bool(target and target.group(1).endswith("_test"))
            allowed = self.allowed(layer, os.path.basename(source), in_test_target) if layer else None
            for folder in include_folders(args, entry["directory"]):
                if folder.startswith(layer_roots + os.sep):
                    root_layer = os.path.relpath(folder, layer_roots).split(os.sep, 1)[0]
                elif folder.startswith(build + os.sep) or \
                        not (folder == self.root or folder.startswith(self.root + os.sep)):
                    continue  # generated headers, system and SDK folders
                elif self.rel(folder) in SOURCE_INCLUDE_ROOTS:
                    root_layer = SOURCE_INCLUDE_ROOTS[self.rel(folder)]
                else:
                    named = "the tree's root" if folder == self.root else f"{self.rel(folder)}/"
                    faults.add(f"{rel}: compiled with {named} as include root; "
                               f"its target names its layer instead (cmake/layers.cmake)")
                    continue
                if allowed is not None and root_layer not in allowed:
                    faults.add(f"{rel}: compiled with the include root of {root_layer}, "
                               f"which {self.layers[layer][0]}/ may not include")
        return sorted(faults)


def include_folders(args, directory):
    folders = []
    i = 0
    while i < len(args):
        a = args[i]
        for flag in ("-I", "-isystem", "-iquote"):
            if a == flag and i + 1 < len(args):
                folders.append(args[i + 1])
                i += 1
            elif a.startswith(flag) and a != flag and flag == "-I":
                folders.append(a[2:])
        i += 1
    return [os.path.normpath(os.path.join(directory, f)) for f in folders]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", nargs="?", default=os.path.join(HERE, ".."))
    parser.add_argument("--build", help="a build folder whose compile_commands.json to check")
    args = parser.parse_args()
    layers = Layers(args.root, read_layers(LAYERS_FILE))
    faults = layers.check_includes()
    if args.build:
        faults += layers.check_build(args.build)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
