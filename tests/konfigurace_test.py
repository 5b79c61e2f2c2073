#!/usr/bin/env python3
"""The build's configuration, as a packager meets it: plain builds of the source tree, configured
with CMake and no preset, and the test preset, each without one of the tests' tools in turn. The
CI's row plain runs them; they need CMake, Ninja, g++, GoogleTest, Python 3 and readelf.

Usage: konfigurace_test.py [unittest's options]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# Each tool that a kind of tests needs: the kind that a build without it keeps, the kind that it
# leaves out, and the name that the test preset gives it when it stops.
TOOLS = {"GTest": ("e2e", "unit", "GoogleTest"), "Python3": ("unit", "e2e", "Python 3")}


def run(*command, cwd=ROOT):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, check=False)


class Configuration(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.directory)

    def passes(self, *command, cwd=ROOT):
        done = run(*command, cwd=cwd)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout + done.stderr

    def plain(self, name, *options):
        """A plain build of the source tree, configured with the options given."""
        build = os.path.join(self.directory, name)
        said = self.passes("cmake", "-S", ROOT, "-B", build, "-G", "Ninja", *options)
        return build, said

    def check(self, *words):
        self.passes(sys.executable, "-B", os.path.join(HERE, "sestaveni.py"), *words)

    def test_a_plain_build_without_a_build_type_is_optimised_as_release(self):
        build, _ = self.plain("build", "-DBUILD_TESTING=OFF")
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
            types = [line for line in cache if line.startswith("CMAKE_BUILD_TYPE:")]
        self.assertEqual(types, ["CMAKE_BUILD_TYPE:STRING=Release\n"])

    def test_every_build_type_loads_only_the_c_library(self):
        # None uses the builder's flags alone, as Debian's packages are built.
        for build_type in ("Release", "Debug", "None"):
            with self.subTest(build_type):
                build, _ = self.plain(build_type, f"-DCMAKE_BUILD_TYPE={build_type}",
                                      "-DBUILD_TESTING=OFF")
                self.passes("cmake", "--build", build)
                self.check("links", "readelf", os.path.join(build, "pole"))

    def test_without_a_tool_a_plain_build_warns_and_keeps_the_tests_that_need_it_not(self):
        for tool, (kept, left_out, _) in TOOLS.items():
            with self.subTest(tool):
                build, said = self.plain(tool, f"-DCMAKE_DISABLE_FIND_PACKAGE_{tool}=ON")
                self.assertIn("which was not found", said)
                self.passes("cmake", "--build", build)
                self.passes("ctest", "--no-tests=error", "--output-junit", "junit.xml", cwd=build)
                self.check("accounted", build)
                self.check("labelled", build, kept, left_out)

    def test_without_a_tool_the_test_preset_stops_naming_it(self):
        for tool, (_, _, name) in TOOLS.items():
            with self.subTest(tool):
                done = run("cmake", "--preset", "test", "-B", os.path.join(self.directory, tool),
                           f"-DCMAKE_DISABLE_FIND_PACKAGE_{tool}=ON")
                self.assertNotEqual(done.returncode, 0, done.stdout)
                self.assertIn(f"need {name},", done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
