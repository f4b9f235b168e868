#!/usr/bin/env python3
"""Runs tools/check_layers.py on the fixture tree in tools/testdata/layers."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_layers.py")
FIXTURE = os.path.join(HERE, "testdata", "layers")


def run(root):
    p = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return p.returncode, p.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_upward_include_is_named_by_file_and_line(self):
        code, lines = run(FIXTURE)
        self.assertEqual(code, 1)
        self.assertEqual(lines, ['Plotwick/components/canvas.cpp:4: Plotwick/ may not include '
                                 'OstrevinService/engine/ ("OstrevinService/engine/state.h")'])

    def test_tree_passes_once_the_include_goes_and_fails_on_a_new_one(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "tree")
            shutil.copytree(FIXTURE, root)
            canvas = os.path.join(root, "Plotwick", "components", "canvas.cpp")
            with open(canvas) as f:
                kept = [l for l in f if "OstrevinService" not in l]
            with open(canvas, "w") as f:
                f.writelines(kept)
            self.assertEqual(run(root), (0, []))
            # common/ sits below everything: a relative include upward is caught too.
            with open(os.path.join(root, "common", "text.h"), "a") as f:
                f.write('#include "../Velquist/app/main.cpp"\n')
            code, lines = run(root)
            self.assertEqual(code, 1)
            self.assertEqual(lines, ['common/text.h:4: common/ may not include Velquist/ '
                                     '("../Velquist/app/main.cpp")'])

    def test_engine_layers_point_down(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "tree")
            shutil.copytree(FIXTURE, root)
            engine = os.path.join(root, "OstrevinService")
            for rel, line in [("engine/state.h", '#include "OstrevinService/service/object.cpp"'),
                              ("core/log.h", '#include "../engine/state.h"'),
                              ("core/log.h", '#include "OstrevinService/test_support/host.h"'),
                              ("test_support/host.h", '#include "OstrevinService/engine/state.h"')]:
                with open(os.path.join(engine, rel), "a") as f:
                    f.write(line + "\n")
            code, lines = run(root)
            self.assertEqual(code, 1)
            self.assertEqual(lines, [
                'OstrevinService/core/log.h:4: OstrevinService/core/ may not include '
                'OstrevinService/engine/ ("../engine/state.h")',
                'OstrevinService/core/log.h:5: OstrevinService/core/ may not include '
                'OstrevinService/test_support/ ("OstrevinService/test_support/host.h")',
                'OstrevinService/engine/state.h:5: OstrevinService/engine/ may not include '
                'OstrevinService/service/ ("OstrevinService/service/object.cpp")',
                'OstrevinService/test_support/host.h:4: OstrevinService/test_support/ may not include '
                'OstrevinService/engine/ ("OstrevinService/engine/state.h")',
                'Plotwick/components/canvas.cpp:4: Plotwick/ may not include '
                'OstrevinService/engine/ ("OstrevinService/engine/state.h")',
            ])

    def test_build_gives_each_file_only_the_roots_of_its_layers(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "tree")
            shutil.copytree(FIXTURE, root)
            build = os.path.join(root, "build")
            os.makedirs(build)
            roots = os.path.join(build, "layers")

            def entry(source, target, *folders):
                return {"directory": build, "file": os.path.join(root, source),
                        "command": " ".join(["c++"] + ["-I" + f for f in folders] +
                                            ["-o", f"x/CMakeFiles/{target}.dir/o.o", "-c", source])}
            commands = [
                # A test of the engine may use the test helpers and the simulated front.
                entry("OstrevinService/engine/state_test.cpp", "state_test",
                      f"{roots}/engine", f"{roots}/core", f"{roots}/test_support", f"{roots}/ctp",
                      f"{root}/ctp/include", f"{root}/include"),
                entry("OstrevinService/service/object.cpp", "service",
                      f"{roots}/service", f"{roots}/engine", f"{build}/service_autogen/include",
                      "/usr/include/x86_64-linux-gnu/qt6"),
                # The tree's root would let every include through; so would a root above.
                entry("Plotwick/components/canvas.cpp", "plotwick_frame",
                      root, f"{roots}/plotwick", f"{roots}/engine", f"{root}/include"),
                entry("Velquist/app/main.cpp", "velquist_core",
                      f"{roots}/velquist", f"{root}/ctp/include", f"{root}/OstrevinService"),
                entry("OstrevinService/core/log.h", "core", f"{roots}/core", f"{roots}/test_support"),
            ]
            with open(os.path.join(build, "compile_commands.json"), "w") as f:
                json.dump(commands, f)
            canvas = os.path.join(root, "Plotwick", "components", "canvas.cpp")
            with open(canvas) as f:
                kept = [l for l in f if "OstrevinService" not in l]
            with open(canvas, "w") as f:
                f.writelines(kept)
            p = subprocess.run([sys.executable, SCRIPT, root, "--build", build],
                               capture_output=True, text=True)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(p.stdout.splitlines(), [
                "OstrevinService/core/log.h: compiled with the include root of test_support, "
                "which OstrevinService/core/ may not include",
                "Plotwick/components/canvas.cpp: compiled with the include root of engine, "
                "which Plotwick/ may not include",
                "Plotwick/components/canvas.cpp: compiled with the tree's root as include root; "
                "its target names its layer instead (cmake/layers.cmake)",
                "Velquist/app/main.cpp: compiled with OstrevinService/ as include root; "
                "its target names its layer instead (cmake/layers.cmake)",
                "Velquist/app/main.cpp: compiled with the include root of ctp, "
                "which Velquist/ may not include",
            ])


if __name__ == "__main__":
    unittest.main()
