#!/usr/bin/env python3
"""Runs tools/check_layers.py on the fixture tree in tools/testdata/layers."""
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
                                 'OstrevinService/ ("OstrevinService/engine/state.h")'])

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
                'OstrevinService/ ("OstrevinService/engine/state.h")',
            ])


if __name__ == "__main__":
    unittest.main()
