#!/usr/bin/env python3
"""Tests of scripts/release/release.py: the check of the linked inputs and
of the headers compiled in against the component list, the zip's fixed
bytes, the comparison of two releases and, on a real release zip
(VEXO_RELEASE_ZIP), the version check.

  python3 tests/release/release_tools_test.py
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
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts" / "release"))
import release  # noqa: E402

COMPONENTS = json.loads((ROOT / "scripts/release/components.json").read_text())["components"]
BUILD = "/work/build"
SOURCE = "/work/source"
PREFIX = "/work/deps/prefix"
GCC = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix"
SYSROOT = "/usr/x86_64-w64-mingw32/lib"
MINGW_INCLUDE = "/usr/share/mingw-w64/include"

# Who installed each toolchain file, as dpkg would answer.
PACKAGES = {
    f"{SYSROOT}/crt2.o": "mingw-w64-x86-64-dev",
    f"{SYSROOT}/libmingw32.a": "mingw-w64-x86-64-dev",
    f"{SYSROOT}/libkernel32.a": "mingw-w64-x86-64-dev",
    f"{SYSROOT}/libwinpthread.a": "mingw-w64-x86-64-dev",
    f"{SYSROOT}/libz.a": "libz-mingw-w64-dev",
    f"{GCC}/libstdc++.a": "g++-mingw-w64-x86-64-posix",
    f"{GCC}/libgcc.a": "gcc-mingw-w64-x86-64-posix",
    f"{GCC}/include/c++/string": "g++-mingw-w64-x86-64-posix",
    f"{GCC}/include/stddef.h": "gcc-mingw-w64-x86-64-posix",
    f"{MINGW_INCLUDE}/windows.h": "mingw-w64-common",
    f"{MINGW_INCLUDE}/pthread.h": "mingw-w64-common",
    "/usr/include/nlohmann/json.hpp": "nlohmann-json3-dev",
    "/usr/include/boost/asio.hpp": "libboost1.74-dev",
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
            deps_file = Path(work, "deps.txt")
            deps_file.write_text(deps_log({"main.cpp.obj": [f"{SOURCE}/src/main.cpp"]}))
            status = release.main(["components", "--map", str(map_file),
                                   "--compiled-deps", str(deps_file), "--build-dir", BUILD,
                                   "--source-dir", SOURCE, "--deps-prefix", PREFIX,
                                   "--deps-source", work,
                                   "--version", "1", "--epoch", "0",
                                   "--notices", f"{work}/n", "--sbom", f"{work}/s"])
            self.assertEqual(status, 1)
            self.assertFalse(Path(work, "n").exists())


def deps_log(objects):
    """`ninja -t deps` of a build: each object, then the files it was read from."""
    lines = []
    for target, files in objects.items():
        lines.append(f"{target}: #deps {len(files)}, deps mtime 1 (VALID)")
        lines += [f"    {path}" for path in files]
        lines.append("")
    return "\n".join(lines) + "\n"


# What the program's objects read; each case adds to it.
BASE_FILES = [
    "../source/src/render/json_report.cpp",
    f"{SOURCE}/src/render/json_report.h",
    f"{BUILD}/generated/version.h",
    f"{GCC}/include/c++/string",
    f"{GCC}/include/stddef.h",
    f"{MINGW_INCLUDE}/windows.h",
    f"{MINGW_INCLUDE}/pthread.h",
    f"{PREFIX}/include/nlohmann/json.hpp",
    f"{PREFIX}/include/nlohmann/detail/output/serializer.hpp",
    f"{PREFIX}/include/yaml-cpp/yaml.h",
    f"{PREFIX}/include/curl/curl.h",
    f"{PREFIX}/include/ares.h",
    f"{PREFIX}/include/ares_version.h",
]


class CompiledComponents(unittest.TestCase):
    def assign(self, extra_files=()):
        files = release.compiled_files(deps_log({
            "CMakeFiles/vexo_render.dir/src/render/json_report.cpp.obj": BASE_FILES,
            "CMakeFiles/vexo.dir/src/main.cpp.obj": list(extra_files),
        }))
        return release.assign_headers(files, COMPONENTS, BUILD, SOURCE, PREFIX, fake_owners)

    def test_each_header_belongs_to_its_component(self):
        compiled, unlisted = self.assign()
        self.assertEqual(unlisted, [])
        cases = [
            ("a header-only library of the prefix", f"{PREFIX}/include/nlohmann/json.hpp",
             "nlohmann-json"),
            ("a header in a folder of a header-only library",
             f"{PREFIX}/include/nlohmann/detail/output/serializer.hpp", "nlohmann-json"),
            ("the headers of linked libraries", f"{PREFIX}/include/yaml-cpp/yaml.h", "yaml-cpp"),
            ("", f"{PREFIX}/include/curl/curl.h", "curl"),
            ("", f"{PREFIX}/include/ares.h", "c-ares"),
            ("", f"{PREFIX}/include/ares_version.h", "c-ares"),
            ("the runtime's headers, by package", f"{MINGW_INCLUDE}/windows.h",
             "MinGW-w64 runtime"),
            ("winpthreads' header in the runtime's package", f"{MINGW_INCLUDE}/pthread.h",
             "winpthreads"),
            ("the compiler's headers", f"{GCC}/include/c++/string",
             "GCC runtime libraries (libstdc++, libgcc)"),
            ("", f"{GCC}/include/stddef.h", "GCC runtime libraries (libstdc++, libgcc)"),
        ]
        for title, header, component in cases:
            with self.subTest(title or header):
                self.assertIn(header, compiled.get(component, set()))
        # The project's own files, in the source and the build, are no component's.
        every_file = set().union(*compiled.values())
        self.assertFalse({f for f in every_file if f.startswith((SOURCE, BUILD))}, every_file)

    def test_a_header_of_a_listed_package_outside_the_prefix_belongs_to_it(self):
        compiled, unlisted = self.assign(["/usr/include/nlohmann/json.hpp"])
        self.assertEqual(unlisted, [])
        self.assertIn("/usr/include/nlohmann/json.hpp", compiled["nlohmann-json"])

    def test_a_compiled_header_that_the_list_lacks_fails_by_name(self):
        cases = [
            ("a library of the dependency prefix that no component names",
             f"{PREFIX}/include/gtest/gtest.h", "gtest/gtest.h"),
            ("a header beside a listed library's, not matching it",
             f"{PREFIX}/include/aresx.h", "include/aresx.h"),
            ("a header of a Debian package that no component names",
             "/usr/include/boost/asio.hpp", "libboost1.74-dev"),
            ("a header that no Debian package installed",
             "/opt/elsewhere/include/extra.h", "/opt/elsewhere/include/extra.h"),
        ]
        for title, header, named in cases:
            with self.subTest(title):
                _, unlisted = self.assign([header])
                self.assertEqual(len(unlisted), 1, unlisted)
                self.assertIn(named, unlisted[0])

    def test_dependency_information_without_objects_is_refused(self):
        for text in ("", "ninja: error: loading 'build.ninja': No such file or directory\n"):
            with self.subTest(text):
                with self.assertRaises(release.ReleaseError):
                    release.compiled_files(text)

    def test_the_release_fails_when_a_compiled_header_is_unlisted(self):
        with tempfile.TemporaryDirectory() as work:
            map_file = Path(work, "vexo.exe.map")
            map_file.write_text(link_map(["libvexo_core.a(publicip.cpp.obj)"]))
            deps_file = Path(work, "deps.txt")
            deps_file.write_text(deps_log({"main.cpp.obj": [f"{PREFIX}/include/gtest/gtest.h"]}))
            errors = io.StringIO()
            with contextlib.redirect_stderr(errors):
                status = release.main(["components", "--map", str(map_file),
                                       "--compiled-deps", str(deps_file), "--build-dir", BUILD,
                                       "--source-dir", SOURCE, "--deps-prefix", PREFIX,
                                       "--deps-source", work, "--version", "1", "--epoch", "0",
                                       "--notices", f"{work}/n", "--sbom", f"{work}/s"])
            self.assertEqual(status, 1)
            self.assertIn(f"{PREFIX}/include/gtest/gtest.h", errors.getvalue())
            self.assertFalse(Path(work, "n").exists())


def installed_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


@unittest.skipUnless(installed_version("nlohmann-json3-dev"), "needs nlohmann-json3-dev")
class HeaderOnlyNotices(unittest.TestCase):
    def describe(self, staged):
        with tempfile.TemporaryDirectory() as prefix:
            Path(prefix, ".stamps").mkdir()
            Path(prefix, ".stamps", f"nlohmann-json-{staged}.stamp").write_text("")
            return release.describe_components({"nlohmann-json"}, COMPONENTS, prefix, prefix)

    def test_the_staged_version_is_named_with_the_packages_licence(self):
        installed = installed_version("nlohmann-json3-dev")
        [entry] = self.describe(installed)
        self.assertEqual(entry["version"], installed.rsplit("-", 1)[0])
        self.assertEqual(entry["licence"], "MIT")
        notices = release.notices_text([entry], "1")
        self.assertIn(f"nlohmann-json {entry['version']}\n", notices)
        self.assertIn("Permission is hereby granted, free of charge", notices)
        self.assertIn(f"pkg:deb/debian/nlohmann-json3-dev@{installed}", release._purl(entry))

    def test_headers_staged_from_another_version_than_installed_are_refused(self):
        with self.assertRaisesRegex(release.ReleaseError, "0.0.1-1.*build-windows-deps"):
            self.describe("0.0.1-1")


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
