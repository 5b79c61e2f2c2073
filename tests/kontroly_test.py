#!/usr/bin/env python3
"""The CI's own checks, each given an input that it must reject, one fault away from one that it
accepts: a check that says yes to everything would let every fault through. They are the checks
of sestaveni.py, the oracle zprava.py, the benchmark's bounds, and the runner .ci/run with its
format row, given tables of its own. The CI's row checks runs them; they need g++, readelf,
ctest, dpkg, lintian and clang-format.

Usage: kontroly_test.py [unittest's options]
"""

import contextlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from importlib.machinery import SourceFileLoader

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import zprava  # noqa: E402

ROOT = os.path.dirname(HERE)
startup = SourceFileLoader("startup", os.path.join(ROOT, "bench", "startup")).load_module()


class Checks(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.directory)

    def path(self, name, content=None):
        path = os.path.join(self.directory, name)
        if content is not None:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as file:
                file.write(content)
        return path

    def check(self, *words):
        return subprocess.run([sys.executable, "-B", os.path.join(HERE, "sestaveni.py"), *words],
                              capture_output=True, text=True, check=False)

    def assert_rejects(self, saying, *words):
        run = self.check(*words)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(saying, run.stderr)

    def assert_accepts(self, *words):
        run = self.check(*words)
        self.assertEqual(run.returncode, 0, run.stderr)

    def compiled(self, name, source, *options):
        program = self.path(name)
        subprocess.run(["g++", *options, "-o", program, "-x", "c++", "-"], input=source,
                       text=True, check=True)
        return program

    def build(self, tests, properties=""):
        """A build directory that CTest lists with the tests given, by name: (labels, command),
        each with the properties given too."""
        lines = [f"add_test({name} {' '.join(command)})\n"
                 f"set_tests_properties({name} PROPERTIES LABELS {';'.join(labels)} {properties})\n"
                 for name, (labels, command) in tests.items()]
        return os.path.dirname(self.path("build/CTestTestfile.cmake", "".join(lines)))


class Programs(Checks):
    def test_links_refuses_a_program_that_needs_libstdcxx(self):
        program = self.compiled("iostream", '#include <iostream>\nint main() { std::cout << 1; }')
        self.assert_rejects("needs libstdc++.so.6", "links", "readelf", program)

    def test_elf_refuses_a_program_hardened_but_for_its_executable_stack(self):
        source = "int main() { return 0; }"
        options = ["-fPIE", "-pie", "-Wl,-z,relro,-z,now"]
        self.assert_accepts("elf", "readelf", self.compiled("hardened", source, *options))
        program = self.compiled("execstack", source, *options, "-Wl,-z,execstack")
        self.assert_rejects("has a stack segment", "elf", "readelf", program)

    def test_options_refuses_a_unit_without_the_first_option(self):
        commands = self.path("compile_commands.json", json.dumps([
            {"file": "/pole/src/a.cpp", "command": "c++ -fa -fb -c /pole/src/a.cpp"},
            {"file": "/pole/src/b.cpp", "command": "c++ -fb -c /pole/src/b.cpp"}]))
        self.assert_rejects("b.cpp is compiled without -fa", "options", commands, "/pole/src",
                            "-fa", "-fb")


class Tests(Checks):
    def test_accounted_refuses_tests_left_unrun_or_run_unregistered(self):
        self.path("build/junit.xml", '<testsuite><testcase name="ran" status="run"/></testsuite>')
        cases = {"registered, not run: unrun": ["ran", "unrun"], "run, not registered: ran": []}
        for saying, registered in cases.items():
            with self.subTest(saying):
                listing = self.path("registered.json",
                                    json.dumps({"tests": [{"name": n} for n in registered]}))
                self.assert_rejects(saying, "accounted", self.path("build"), listing)

    def test_accounted_refuses_a_test_whose_result_a_pattern_decides(self):
        build = self.build({"ran": (["e2e"], ["e2e.py"])},
                           'PASS_REGULAR_EXPRESSION "Ran [0-9]+ test"')
        self.path("build/junit.xml", '<testsuite><testcase name="ran" status="run"/></testsuite>')
        self.assert_rejects("ran has PASS_REGULAR_EXPRESSION", "accounted", build)

    def test_emulated_refuses_an_end_to_end_test_run_without_the_emulator(self):
        build = self.build({"a": (["unit"], ["/usr/bin/qemu-aarch64", "testy"]),
                            "b": (["e2e"], ["python3", "e2e.py", "pole"])})
        self.assert_rejects("b runs under ''", "emulated", build, "qemu-aarch64")

    def test_registers_and_labelled_refuse_what_a_build_lacks(self):
        build = self.build({"a": (["unit"], ["testy"]), "b": (["e2e"], ["e2e.py"])})
        self.assert_accepts("registers", build, "a", "b")
        self.assert_rejects("registers no test c", "registers", build, "a", "c")
        self.assert_rejects("1 e2e tests, which need", "labelled", build, "unit", "e2e")

    def test_compiler_refuses_a_build_of_another_version(self):
        self.path("build/CMakeFiles/3.25.1/CMakeCXXCompiler.cmake",
                  'set(CMAKE_CXX_COMPILER_VERSION "0.1.0")\n')
        self.assert_rejects("not g++'s", "compiler", self.path("build"), "g++")


class Releases(Checks):
    def test_sums_refuses_a_release_file_that_it_does_not_list(self):
        self.path("sums/pole-1.tar.gz", "")
        self.path("sums/pole-2.tar.gz", "")
        subprocess.run("sha256sum pole-1.tar.gz >SHA256SUMS", shell=True, check=True,
                       cwd=self.path("sums"))
        self.assert_rejects("lists ['pole-1.tar.gz']", "sums", self.path("sums"), "pole-*.tar.gz")

    def test_debian_flags_refuses_a_compile_line_with_a_flag_of_its_own(self):
        log = self.path("build.log", "cd /b && /usr/bin/c++ -g -O2 -fextra -o a.o -c /b/src/a.cpp\n")
        self.assert_rejects("carries", "debian-flags", log)

    def test_sbuild_accepts_the_log_of_a_build_with_tests(self):
        with tempfile.TemporaryDirectory() as directory:
            flags = subprocess.run("dpkg-buildflags --get CXXFLAGS; dpkg-buildflags --get CPPFLAGS",
                                   shell=True, cwd=directory, capture_output=True, text=True,
                                   check=True, env=dict(os.environ,
                                                        DEB_BUILD_MAINT_OPTIONS="hardening=+all"))
            flags = flags.stdout.replace(directory, "/<<PKGBUILDDIR>>").split()
        log = self.path("check.build", "\n".join([
            "sbuild (Debian sbuild) 0.85.0",
            f"cd /b && /usr/bin/c++ {' '.join(flags)} -std=c++20 -o a.o -c /b/src/a.cpp",
            "-- Installing: /b/debian/tmp/usr/bin/pole",
            "==== installed libgtest-dev", "==== installed python3", "==== junit.xml",
            '<testsuite><testcase name="ran" status="run"/></testsuite>', "",
            "==== registered", '{"tests": [{"name": "ran"}]}', "", "==== end", ""]))
        self.assert_accepts("sbuild", log, "check")
        with open(log, encoding="utf-8") as text:
            unrun = text.read().replace('{"name": "ran"}', '{"name": "ran"}, {"name": "unrun"}')
        self.assert_rejects("registered, not run: unrun", "sbuild",
                            self.path("unrun.build", unrun), "check")

    def test_sbuild_refuses_a_nocheck_log_in_which_tests_ran_or_no_log(self):
        log = self.path("nocheck.build", "sbuild (Debian sbuild) 0.85.0\nTest project /build/obj\n")
        self.assert_rejects("the nocheck build ran tests", "sbuild", log, "nocheck")
        self.assert_rejects("No such file", "sbuild", self.path("no.build"), "nocheck")
        self.assert_rejects("no log of sbuild's", "sbuild", self.path("other.build", "a log\n"),
                            "nocheck")


class Packages(Checks):
    def package(self, kind=None):
        """A package of a note and its documentation, whose copyright, changelog and maintainer
        are the Debian package's own, and in which lintian finds nothing but one tag of the kind
        given, if any: warning, a synopsis that starts with an article
        (description-synopsis-starts-with-article); info, a licence file beside the copyright
        (extra-license-file); pedantic, a comma followed by no space in the description
        (odd-mark-in-description)."""
        root = self.path(f"{kind}-package")
        doc = f"{root}/usr/share/doc/pole-fixture"
        os.makedirs(f"{root}/DEBIAN")
        self.path(f"{kind}-package/usr/share/pole-fixture/note", "a note\n")
        os.makedirs(doc)
        shutil.copy(f"{ROOT}/packaging/debian/copyright", doc)
        if kind == "info":
            shutil.copy(f"{ROOT}/LICENSE", doc)
        with open(f"{ROOT}/packaging/debian/changelog", encoding="utf-8") as text:
            changelog = text.read().replace("pole ", "pole-fixture ", 1)
        subprocess.run(f"gzip -9n >{doc}/changelog.gz", input=changelog, text=True, shell=True,
                       check=True)
        with open(f"{ROOT}/packaging/debian/control", encoding="utf-8") as text:
            (maintainer,) = [line for line in text if line.startswith("Maintainer: ")]
        version = project_version()
        synopsis = ("a " if kind == "warning" else "") + "package that the CI lints"
        comma = "," if kind == "pedantic" else ", "
        self.path(f"{kind}-package/DEBIAN/control", "".join([
            "Package: pole-fixture\n", f"Version: {version}\n", "Architecture: all\n", maintainer,
            "Installed-Size: 8\n", "Section: utils\n", "Priority: optional\n",
            f"Description: {synopsis}\n",
            f" It holds a note and its documentation{comma}which lintian checks as any"
            " package's,\n", " to show that the CI's lint fails on every kind of tag.\n"]))
        subprocess.run("find usr -type f -exec md5sum {} + >DEBIAN/md5sums && chmod -R go-w .",
                       shell=True, check=True, cwd=root)
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", root, f"{root}.deb"], check=True,
                       capture_output=True)
        return f"{root}.deb"

    def test_lint_refuses_a_package_with_one_tag_of_any_kind(self):
        self.assert_accepts("lint", self.package())
        for kind in ("warning", "info", "pedantic"):
            with self.subTest(kind):
                self.assert_rejects("lintian found", "lint", self.package(kind))

    def test_needs_refuses_a_program_of_a_package_that_the_list_lacks(self):
        trace = self.path("trace", '1 execve("/usr/bin/man", ["man", "pole"], 0x1 /* 1 */) = 0\n')
        self.assert_rejects("/usr/bin/man (from man-db)", "needs", self.path("cache"), trace, "git")
        self.assertTrue(os.path.isfile(self.path("cache/pkgcache.bin")), "APT's cache was not kept")


def project_version():
    """The version that project() gives in CMakeLists.txt."""
    with open(f"{ROOT}/CMakeLists.txt", encoding="utf-8") as text:
        return next(line.split()[2] for line in text if line.startswith("project(pole VERSION "))


class Reports(unittest.TestCase):
    """Reports that the program must never print, each but for one fault a right one."""

    def test_the_oracle_refuses_a_report_one_fault_away_from_a_right_one(self):
        right = zprava.report([3] * 20)
        zprava.check(zprava.decode(right.encode()))
        sum_line = "Soucet prvku pole je 60"
        changes = {
            "a wrong minimum": ("Minimum z prvku pole je 3", "Minimum z prvku pole je 4"),
            "a space too many in a statistics line": (sum_line, sum_line.replace(" 60", "  60")),
            "a space too few in a statistics line": (sum_line, sum_line.replace(" 60", "60")),
            "a prime line in the wrong format": (" 3   je prvocislo", " 3 je prvocislo"),
        }
        reports = {name: right.replace(*change, 1) for name, change in changes.items()}
        reports["an element of 20"] = zprava.report([20] + [3] * 19)
        reports["an element of -1"] = zprava.report([-1] + [3] * 19)
        for name, text in reports.items():
            with self.subTest(name):
                self.assertNotEqual(text, right)
                with self.assertRaises(zprava.WrongReport):
                    zprava.check(zprava.decode(text.encode()))
        # A Windows report, checked as one, with one line ended by a bare LF.
        windows = right.replace("\n", "\r\n")
        zprava.check(zprava.decode(windows.encode(), windows=True))
        with self.assertRaises(zprava.WrongReport):
            zprava.check(zprava.decode(windows.replace("\r\n", "\n", 1).encode(), windows=True))


class Bounds(unittest.TestCase):
    """The benchmark's bounds: 20% more instructions, and more memory than 1.10 times the naive
    program's or four pages more, whichever is larger, for a static musl program and for one
    with glibc, each with the naive program's figures first."""

    def test_the_benchmarks_bounds_refuse_figures_above_them(self):
        above = {"20% more instructions": ([1000, 1200], [56, 56]),
                 "64 KiB more of a static program": ([1000, 1000], [56, 120]),
                 "300 KiB more with glibc": ([1000, 1000], [1604, 1904])}
        with contextlib.redirect_stdout(io.StringIO()):
            for name, (counts, memory) in above.items():
                with self.subTest(name):
                    self.assertFalse(startup.within_bounds(counts, memory))
            self.assertTrue(startup.within_bounds([1000, 1090], [1604, 1700]))


class Runner(Checks):
    """.ci/run, given tables of its own, whose rows are the fixtures of .ci/rows.sh."""

    def ci(self, rows, *words, **environment):
        table = os.path.join(self.directory, "rows")
        with open(table, "w", encoding="utf-8") as file:
            file.write("".join(f"{row}\n" for row in rows))
        return subprocess.run(["bash", f"{ROOT}/.ci/run", "--rows", table, *words],
                              capture_output=True, text=True, check=False,
                              env=dict(os.environ, **environment))

    def test_a_group_chooses_every_row_that_has_it_whatever_its_other_groups(self):
        rows = ["both | first second | busy | | | a row of two groups",
                "one | first | busy | | | a row of one group"]
        for group, chosen in {"second": ["both"], "first": ["both", "one"]}.items():
            with self.subTest(group):
                listed = self.ci(rows, "--list", group).stdout.splitlines()
                self.assertEqual([line.split()[0] for line in listed], chosen)

    def test_a_failed_command_of_a_row_shows_its_output(self):
        run = self.ci(["unchecked | | preset | nosuch | | a row whose preset is not there"])
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn(f'No such preset in {ROOT}: "nosuch"', run.stdout)
        self.assertIn("FAILED: cmake --preset nosuch --fresh", run.stdout)

    def test_a_line_of_the_table_broken_in_two_is_refused(self):
        run = self.ci(["broken | | busy | | git cmake", "    podman | a row whose line broke"], "--list")
        self.assertEqual(run.returncode, 2, run.stdout)
        self.assertIn("lacks its kind or what it checks: broken", run.stderr)

    def test_rows_side_by_side_are_given_no_more_jobs_than_pole_jobs(self):
        log = os.path.join(self.directory, "busy.log")
        rows = [f"busy{n} | | busy | {log} | | a row that is busy for a second" for n in (1, 2, 3)]
        run = self.ci(rows, POLE_JOBS="4")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        # Each row records "TIME start|end JOBS", with its share of POLE_JOBS.
        with open(log, encoding="utf-8") as lines:
            events = sorted((float(time), what, int(jobs))
                            for time, what, jobs in (line.split() for line in lines))
        jobs = side = most = most_side = 0
        for _, what, share in events:
            step = 1 if what == "start" else -1
            jobs, side = jobs + step * share, side + step
            most, most_side = max(most, jobs), max(most_side, side)
        self.assertGreaterEqual(most_side, 2, "no two rows ran side by side")
        self.assertLessEqual(most, 4)

    def test_a_row_whose_command_fails_fails_though_it_would_go_on_and_pass(self):
        # Had the row gone on after its cd into a tree that is not there, it would have checked
        # the checkout's own files, which are formatted.
        rows = [f"unchecked | | format | {self.directory}/none | | a row that would go on"]
        run = self.ci(rows)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn("No such file or directory", run.stdout)

    def test_a_row_runs_debians_programs_rather_than_those_first_on_the_users_path(self):
        stand_in = self.path("bin/python3", "#!/bin/sh\necho a stand-in ran >&2; exit 1\n")
        os.chmod(stand_in, 0o755)
        rows = [f"unchecked | | python | {self.path('empty.py', '')} | | a row that runs Python"]
        run = self.ci(rows, PATH=f"{os.path.dirname(stand_in)}:{os.environ['PATH']}")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

    def test_the_format_row_refuses_a_tree_whose_one_misformatted_file_is_a_header(self):
        tree = os.path.join(self.directory, "tree")
        os.mkdir(tree)
        shutil.copy(f"{ROOT}/.clang-format", tree)
        shutil.copy(f"{ROOT}/src/main.cpp", f"{tree}/formatted.cpp")
        with open(f"{tree}/misformatted.hpp", "w", encoding="utf-8") as file:
            file.write("int  main( ) {return 0;}\n")
        subprocess.run("git init -q && git add .", shell=True, cwd=tree, check=True)
        run = subprocess.run(["bash", "-euo", "pipefail", "-c", '. .ci/rows.sh; row_format "$1"',
                              "format", tree], cwd=ROOT, capture_output=True, text=True,
                             check=False)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn("misformatted.hpp", run.stderr)


if __name__ == "__main__":
    unittest.main()
