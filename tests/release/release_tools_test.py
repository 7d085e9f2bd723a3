#!/usr/bin/env python3
"""Tests of scripts/release/release.py: the check of the linked inputs
against the component list, the zip's fixed bytes, the comparison of two
releases and, on a real release zip (VEXO_RELEASE_ZIP), the version check.

  python3 tests/release/release_tools_test.py
"""

import json
import os
import shutil
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts" / "release"))
import release  # noqa: E402

COMPONENTS = json.loads((ROOT / "scripts/release/components.json").read_text())["components"]
BUILD = "/work/build"
PREFIX = "/work/deps/prefix"
GCC = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix"
SYSROOT = "/usr/x86_64-w64-mingw32/lib"

# Who installed each toolchain file, as dpkg would answer.
PACKAGES = {
    f"{SYSROOT}/crt2.o": "mingw-w64-x86-64-dev",
    f"{SYSROOT}/libmingw32.a": "mingw-w64-x86-64-dev",
    f"{SYSROOT}/libkernel32.a": "mingw-w64-x86-64-dev",
    f"{SYSROOT}/libwinpthread.a": "mingw-w64-x86-64-dev",
    f"{SYSROOT}/libz.a": "libz-mingw-w64-dev",
    f"{GCC}/libstdc++.a": "g++-mingw-w64-x86-64-posix",
    f"{GCC}/libgcc.a": "gcc-mingw-w64-x86-64-posix",
}


def fake_owners(paths):
    return {path: PACKAGES.get(path) for path in paths}


def link_map(members, loads=()):
    """A map in GNU ld's layout: the archive members taken, then the loads."""
    lines = ["Archive member included to satisfy reference by file (symbol)", ""]
    for member in members:
        lines += [member, "                              CMakeFiles/vexo.dir/src/main.cpp.obj (x)"]
    lines += ["", "Discarded input sections", "", " .text  0x0 0x0 foo.o", "",
              "Linker script and memory map", ""]
    lines += [f"LOAD {path}" for path in loads]
    return "\n".join(lines) + "\n"


# What every link of the program takes; each case adds to it.
BASE_MEMBERS = [
    f"{GCC}/../../../../x86_64-w64-mingw32/lib/../lib/libmingw32.a(lib64_libmingw32_a-crt0_c.o)",
    f"{SYSROOT}/libkernel32.a(dkxfs00012.o)",
    f"{GCC}/libstdc++.a(string-inst.o)",
    f"{GCC}/libgcc.a(_chkstk_ms.o)",
    f"{PREFIX}/lib/libcurl.a(easy.c.obj)",
    f"{PREFIX}/lib/libcares.a(ares_init.c.obj)",
    f"{PREFIX}/lib/libyaml-cpp.a(node.cpp.obj)",
    "libvexo_core.a(publicip.cpp.obj)",
]
BASE_LOADS = [f"{SYSROOT}/crt2.o", "CMakeFiles/vexo.dir/src/main.cpp.obj",
              f"{PREFIX}/lib/libgtest.a", f"{SYSROOT}/libz.a"]


class LinkedComponents(unittest.TestCase):
    def assign(self, extra_members=(), extra_loads=()):
        inputs = release.linked_inputs(link_map(BASE_MEMBERS + list(extra_members),
                                                BASE_LOADS + list(extra_loads)))
        return release.assign_components(inputs, COMPONENTS, BUILD, PREFIX, fake_owners)

    def test_the_programs_usual_inputs_are_all_listed(self):
        linked, unlisted = self.assign()
        self.assertEqual(unlisted, [])
        self.assertEqual(set(linked), {"curl", "c-ares", "yaml-cpp", "MinGW-w64 runtime",
                                       "GCC runtime libraries (libstdc++, libgcc)"})
        # Archives that were only offered to the linker are not linked.
        every_input = set().union(*linked.values())
        self.assertNotIn(f"{PREFIX}/lib/libgtest.a", every_input)
        self.assertNotIn(f"{SYSROOT}/libz.a", every_input)

    def test_a_linked_input_that_the_list_lacks_fails_by_name(self):
        cases = [
            ("an archive of the dependency prefix that no component names",
             [f"{PREFIX}/lib/libgtest.a(gtest-all.cc.obj)"], [], "libgtest.a"),
            ("a toolchain archive of a package that no component names",
             [f"{SYSROOT}/libz.a(inflate.o)"], [], "libz-mingw-w64-dev"),
            ("an archive that no Debian package installed",
             ["/opt/elsewhere/lib/libextra.a(extra.o)"], [], "/opt/elsewhere/lib/libextra.a"),
            ("a short path, with the file that wanted it on the same line",
             ["/lib/libz.a(inflate.o)        libvexo_core.a(x.obj) (inflate)"], [],
             "/lib/libz.a"),
            ("an object file loaded on its own from outside the build",
             [], ["/opt/elsewhere/lib/start.o"], "/opt/elsewhere/lib/start.o"),
        ]
        for title, members, loads, named in cases:
            with self.subTest(title):
                _, unlisted = self.assign(members, loads)
                self.assertEqual(len(unlisted), 1, unlisted)
                self.assertIn(named, unlisted[0])

    def test_a_package_shared_by_two_components_is_split_by_file(self):
        linked, unlisted = self.assign([f"{SYSROOT}/libwinpthread.a(libwinpthread_la-mutex.o)"])
        self.assertEqual(unlisted, [])
        self.assertEqual(linked["winpthreads"], {f"{SYSROOT}/libwinpthread.a"})
        self.assertNotIn(f"{SYSROOT}/libwinpthread.a", linked["MinGW-w64 runtime"])

    def test_the_release_fails_when_a_linked_input_is_unlisted(self):
        with tempfile.TemporaryDirectory() as work:
            map_file = Path(work, "vexo.exe.map")
            map_file.write_text(link_map(["/opt/elsewhere/lib/libextra.a(extra.o)"]))
            status = release.main(["components", "--map", str(map_file), "--build-dir", BUILD,
                                   "--deps-prefix", PREFIX, "--deps-source", work,
                                   "--version", "1", "--epoch", "0",
                                   "--notices", f"{work}/n", "--sbom", f"{work}/s"])
            self.assertEqual(status, 1)
            self.assertFalse(Path(work, "n").exists())


class FixedBytes(unittest.TestCase):
    ENTRIES = [("vexo.exe", b"MZ" + bytes(300)), ("README.txt", b"one\ntwo\n" * 50)]

    def test_the_zip_depends_only_on_its_inputs(self):
        with tempfile.TemporaryDirectory() as work:
            old = os.umask(0o077)
            try:
                release.write_zip(f"{work}/a.zip", self.ENTRIES, 1_700_000_000)
            finally:
                os.umask(old)
            os.environ["TZ"] = "Asia/Taipei"
            try:
                release.write_zip(f"{work}/b.zip", self.ENTRIES, 1_700_000_000)
            finally:
                del os.environ["TZ"]
            self.assertEqual(Path(work, "a.zip").read_bytes(), Path(work, "b.zip").read_bytes())
            with zipfile.ZipFile(f"{work}/a.zip") as archive:
                self.assertEqual(archive.namelist(), ["vexo.exe", "README.txt"])
                for info in archive.infolist():
                    self.assertEqual(info.date_time, (2023, 11, 14, 22, 13, 20))
                    self.assertEqual(info.external_attr >> 16, 0o100644)

    def test_a_difference_is_named_by_file_and_offset(self):
        with tempfile.TemporaryDirectory() as work:
            first, second = Path(work, "first"), Path(work, "second folder ü")
            for folder, exe in ((first, b"MZ" + bytes(300)), (second, b"MZ" + bytes(200) + b"!" +
                                                              bytes(99))):
                folder.mkdir()
                (folder / "SHA256SUMS").write_text("same\n")
                release.write_zip(folder / "vexo.zip", [("README.txt", b"r"), ("vexo.exe", exe)], 0)
            self.assertEqual(release.differences(first, first), [])
            found = release.differences(first, second)
            self.assertEqual(len(found), 1, found)
            self.assertTrue(found[0].startswith("vexo.zip: differs from byte "), found[0])
            self.assertIn("vexo.exe inside it differs from byte 202", found[0])
            (second / "extra").write_text("x")
            self.assertIn("extra: only in", "\n".join(release.differences(first, second)))


@unittest.skipUnless(os.environ.get("VEXO_RELEASE_ZIP"), "needs VEXO_RELEASE_ZIP, a release zip")
class ReleaseVersion(unittest.TestCase):
    def test_the_zipped_programs_carry_the_version_of_project(self):
        zip_path = Path(os.environ["VEXO_RELEASE_ZIP"])
        numbers = release.project_version(ROOT / "CMakeLists.txt")
        self.assertEqual(release.version_faults(zip_path, numbers), [])
        # Another version in project() is found in each place it is written.
        other = (numbers[0], numbers[1], numbers[2], numbers[3] + 1)
        faults = "\n".join(release.version_faults(zip_path, other))
        for place in ("the zip is named", "vexo.exe: file", "vexo.exe: product",
                      "vexo.exe: strings", "vexo.exe: manifest", "vexo.com: file",
                      "vexo.com: strings", "vexo.com: manifest"):
            self.assertIn(place, faults)

    def test_a_program_of_another_version_in_the_zip_is_found(self):
        zip_path = Path(os.environ["VEXO_RELEASE_ZIP"])
        numbers = release.project_version(ROOT / "CMakeLists.txt")
        with tempfile.TemporaryDirectory() as work:
            copy = Path(work, zip_path.name)
            with zipfile.ZipFile(zip_path) as source, zipfile.ZipFile(copy, "w") as target:
                for info in source.infolist():
                    data = source.read(info)
                    if info.filename == "vexo.com":
                        text = release.version_text(numbers).encode("utf-16-le")
                        last = "1" if text[-2:] == b"0\0" else "0"
                        stale = release.version_text(numbers)[:-1] + last
                        data = data.replace(text, stale.encode("utf-16-le"))
                    target.writestr(info, data)
            faults = release.version_faults(copy, numbers)
            self.assertTrue(faults)
            self.assertTrue(all(f.startswith("vexo.com: strings") for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
