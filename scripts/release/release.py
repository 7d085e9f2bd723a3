#!/usr/bin/env python3
"""The release's tools; scripts/release.sh calls them.

  components  checks every input of the links, and every header the build
              compiled from outside the project, against components.json and
              writes the third-party notices and the SBOM of the components
              that were linked or compiled in, at the versions that were built
  zip         writes a zip whose bytes depend only on its inputs: entries in
              the order given, one time stamp, fixed permissions
  version     checks the version resource and the manifest of the zipped
              executables against project() in CMakeLists.txt
  compare     compares two release folders byte for byte and names the first
              file and offset that differ
"""

import argparse
import fnmatch
import hashlib
import io
import json
import os
import re
import struct
import subprocess
import sys
import time
import uuid
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent


class ReleaseError(Exception):
    pass


# --- what the linker took --------------------------------------------------

# "path/libfoo.a(member.o)" at the start of a line of the map's first section.
# A short one has the file that wanted it on the same line.
_MEMBER = re.compile(r"^(\S[^(]*?\.a)\(([^()]*)\)(\s|$)")


def linked_inputs(map_text):
    """The files a GNU ld map shows linked: the archives of which a member
    was taken, and the object files loaded on their own."""
    inputs = set()
    in_members = False
    for line in map_text.splitlines():
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if in_members:
            if line.startswith(("Discarded input sections", "Memory Configuration",
                                "Allocating common symbols")):
                in_members = False
                continue
            match = _MEMBER.match(line)
            if match:
                inputs.add(match.group(1))
            continue
        if line.startswith("LOAD "):
            path = line[5:].strip()
            if not path.endswith(".a"):
                inputs.add(path)
    return inputs


def debian_owners(paths):
    """Maps each path to the Debian package that installed it (None if no
    package did)."""
    owners = {path: None for path in paths}
    if not paths:
        return owners
    result = subprocess.run(["dpkg-query", "-S", *sorted(paths)], capture_output=True, text=True)
    for line in result.stdout.splitlines():
        package, _, path = line.partition(": ")
        if path in owners:
            # "pkg:arch" names a multi-arch package; the list names packages.
            owners[path] = package.split(",")[0].split(":")[0].strip()
    return owners


def assign_components(inputs, components, build_dir, deps_prefix, owner_of=debian_owners):
    """Gives each linked input its component. Returns the components that were
    linked (name -> inputs) and the inputs that no component of the list
    covers."""
    build_dir = os.path.normpath(build_dir)
    deps_prefix = os.path.normpath(deps_prefix)
    linked = {}
    unlisted = []
    outside = {}
    for raw in sorted(inputs):
        path = os.path.normpath(raw if os.path.isabs(raw) else os.path.join(build_dir, raw))
        if path == build_dir or path.startswith(build_dir + os.sep):
            continue  # the project's own objects and libraries
        if path.startswith(deps_prefix + os.sep):
            name = os.path.basename(path)
            owner = next((c for c in components
                          if c["from"] == "windows-deps" and name in c["archives"]), None)
            if owner is None:
                unlisted.append(f"{path} (in the dependency prefix, named by no component)")
            else:
                linked.setdefault(owner["name"], set()).add(path)
            continue
        outside[path] = raw
    _assign_by_package(outside, lambda c: c["packages"] if c["from"] == "debian" else [],
                       components, owner_of, linked, unlisted)
    return linked, unlisted


def _assign_by_package(paths, packages_of, components, owner_of, found, unlisted):
    """Gives each path the component that names the Debian package that
    installed it; 'files' tells apart two components of one package."""
    owners = owner_of(list(paths))
    for path in sorted(paths):
        package = owners.get(path)
        if package is None:
            real = os.path.realpath(path)
            package = owner_of([real]).get(real)
        if package is None:
            unlisted.append(f"{path} (installed by no Debian package)")
            continue
        candidates = [c for c in components if package in packages_of(c)]
        name = os.path.basename(path)
        owner = (next((c for c in candidates if name in c.get("files", [])), None) or
                 next((c for c in candidates if not c.get("files")), None))
        if owner is None:
            unlisted.append(f"{path} (from the Debian package {package}, named by no component)")
        else:
            found.setdefault(owner["name"], set()).add(path)


# --- what the compiler read ----------------------------------------------------


def compiled_files(deps_text):
    """The files the compiler read, from `ninja -t deps`: each object's line,
    then one file a line, indented by four spaces."""
    files = set()
    objects = 0
    for line in deps_text.splitlines():
        if line.startswith("    "):
            files.add(line[4:])
        elif " #deps " in line:
            objects += 1
    if objects == 0:
        raise ReleaseError("the build's dependency information names no compiled object")
    return files


def assign_headers(files, components, build_dir, source_dir, deps_prefix,
                   owner_of=debian_owners):
    """Gives each file the compiler read from outside the project its
    component: header-only code is compiled in without ever reaching the
    linker. Files of the dependency prefix go by the paths in the
    components' 'headers'; all others by the Debian package that installed
    them, through the components' 'packages' and 'header_packages'. Returns
    the components compiled in (name -> files) and the files that no
    component covers."""
    build_dir = os.path.normpath(build_dir)
    source_dir = os.path.normpath(source_dir)
    deps_prefix = os.path.normpath(deps_prefix)
    compiled = {}
    unlisted = []
    outside = set()
    for raw in sorted(files):
        path = os.path.normpath(raw if os.path.isabs(raw) else os.path.join(build_dir, raw))
        if any(path == d or path.startswith(d + os.sep) for d in (build_dir, source_dir)):
            continue  # the project's own sources and generated files
        if path.startswith(deps_prefix + os.sep):
            inside = os.path.relpath(path, deps_prefix).replace(os.sep, "/")
            owner = next((c for c in components
                          if any(fnmatch.fnmatchcase(inside, pattern)
                                 for pattern in c.get("headers", []))), None)
            if owner is None:
                unlisted.append(f"{path} (in the dependency prefix, named by no component)")
            else:
                compiled.setdefault(owner["name"], set()).add(path)
            continue
        outside.add(path)
    _assign_by_package(outside, lambda c: c.get("packages", []) + c.get("header_packages", []),
                       components, owner_of, compiled, unlisted)
    return compiled, unlisted


# --- versions and licence texts ---------------------------------------------


def _built_version(deps_prefix, build):
    stamps = sorted(Path(deps_prefix, ".stamps").glob(f"{build}-*.stamp"))
    versions = [s.name[len(build) + 1:-len(".stamp")] for s in stamps]
    versions = [v for v in versions if re.fullmatch(r"[0-9][0-9A-Za-z.+~-]*", v)]
    if len(versions) != 1:
        raise ReleaseError(f"the dependency prefix {deps_prefix} should hold one stamp of {build}, "
                           f"found {versions or 'none'}: run scripts/build-windows-deps.sh")
    return versions[0]


def _debian_changelog_head(source_dir):
    changelog = Path(source_dir, "debian", "changelog")
    first = changelog.read_text(encoding="utf-8").splitlines()[0]
    match = re.match(r"^(\S+) \(([^)]+)\)", first)
    if not match:
        raise ReleaseError(f"cannot read the version in {changelog}")
    return match.group(1), match.group(2)


def _dpkg_field(package, field):
    return subprocess.run(["dpkg-query", "-W", "-f", f"${{{field}}}", package], check=True,
                          capture_output=True, text=True).stdout.strip()


def _upstream_version(debian_version):
    return re.sub(r"^\d+:", "", debian_version).rsplit("-", 1)[0]


def _package_copyright(entry, packages):
    seen = set()
    for package in packages:
        copyright_file = Path("/usr/share/doc", package, "copyright").resolve()
        if copyright_file in seen:
            continue
        seen.add(copyright_file)
        entry["texts"].append((f"/usr/share/doc/{package}/copyright",
                               copyright_file.read_text(encoding="utf-8")))


def describe_components(used_names, components, deps_prefix, deps_source):
    """Each component that was linked or compiled in, with its version,
    Debian origin and licence texts, in the order of the list."""
    described = []
    for component in components:
        if component["name"] not in used_names:
            continue
        entry = {"name": component["name"], "licence": component["licence"], "texts": []}
        if component["from"] == "debian-headers":
            # The prefix holds a copy of the package's headers; its copyright
            # file speaks for that copy only while the same version is installed.
            staged = _built_version(deps_prefix, component["build"])
            package = component["packages"][0]
            try:
                installed = _dpkg_field(package, "Version")
            except subprocess.CalledProcessError:
                installed = ""
            if installed != staged:
                raise ReleaseError(f"the dependency prefix {deps_prefix} holds the headers of "
                                   f"{package} {staged}, but {installed or 'none'} is installed: "
                                   "run scripts/build-windows-deps.sh")
            entry.update(version=_upstream_version(staged), debian_package=package,
                         debian_version=staged, debian_arch=_dpkg_field(package, "Architecture"))
            entry["origin"] = (f"the headers of Debian's package {package} {staged}, "
                               "copied by scripts/build-windows-deps.sh")
            _package_copyright(entry, component["packages"])
        elif component["from"] == "windows-deps":
            version = _built_version(deps_prefix, component["build"])
            source_dir = Path(deps_source, f"{component['build']}-{version}")
            if not source_dir.is_dir():
                raise ReleaseError(f"the source of {component['name']} {version} is not in "
                                   f"{deps_source}: run scripts/build-windows-deps.sh")
            package, debian_version = _debian_changelog_head(source_dir)
            entry.update(version=version, debian_source=package, debian_version=debian_version)
            entry["origin"] = (f"built from Debian's source package {package} {debian_version} "
                               "by scripts/build-windows-deps.sh")
            for name in component["licence_files"]:
                entry["texts"].append((name, (source_dir / name).read_text(encoding="utf-8")))
            entry["texts"].append(("debian/copyright", (source_dir / "debian" / "copyright")
                                   .read_text(encoding="utf-8")))
        else:
            packages = component["packages"]
            versions = {p: _dpkg_field(p, "Version") for p in packages}
            if not all(versions.values()):
                raise ReleaseError(f"{', '.join(packages)} not all installed")
            first = packages[0]
            # The package's own version starts with the upstream one: the
            # source version of the cross compiler's packages is another.
            entry.update(version=_upstream_version(versions[first]), debian_package=first,
                         debian_version=versions[first],
                         debian_arch=_dpkg_field(first, "Architecture"))
            entry["origin"] = "the cross toolchain's Debian packages " + ", ".join(
                f"{p} {v}" for p, v in versions.items())
            _package_copyright(entry, packages)
        described.append(entry)
    return described


def notices_text(described, version):
    rule = "=" * 76
    parts = [
        f"Third-party software in Vexo {version}\n\n"
        "vexo.exe and vexo.com contain the components below, linked in or compiled\n"
        "in from their headers. For each:\n"
        "its version as built, where it comes from, its licence, and the licence\n"
        "and copyright texts from its Debian source or Debian package.\n"
    ]
    for entry in described:
        parts.append(f"\n{rule}\n{entry['name']} {entry['version']}\n"
                     f"From: {entry['origin']}\nLicence: {entry['licence']}\n{rule}\n")
        for title, text in entry["texts"]:
            parts.append(f"\n--- {title} ---\n\n{text.rstrip()}\n")
    return "".join(parts)


def _purl(entry):
    version = entry["debian_version"]
    quoted = "".join(c if c.isalnum() or c in ".-_~" else "%{:02X}".format(ord(c)) for c in version)
    if "debian_source" in entry:
        return f"pkg:deb/debian/{entry['debian_source']}@{quoted}?arch=source"
    return f"pkg:deb/debian/{entry['debian_package']}@{quoted}?arch={entry['debian_arch']}"


def sbom(described, version, epoch, executables):
    """A CycloneDX 1.5 document; its serial number is derived from what it
    describes, so that the same build gives the same bytes."""
    timestamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    components = []
    for entry in described:
        ref = f"{entry['name']}@{entry['version']}"
        components.append({
            "type": "library",
            "bom-ref": ref,
            "name": entry["name"],
            "version": entry["version"],
            "description": entry["origin"],
            "licenses": [{"expression": entry["licence"]}],
            "purl": _purl(entry),
        })
    files = [{
        "type": "file",
        "bom-ref": name,
        "name": name,
        "version": version,
        "hashes": [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()}],
    } for name, data in executables]
    identity = json.dumps([version, epoch, components, files], sort_keys=True)
    document = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, "vexo:" + identity)),
        "version": 1,
        "metadata": {
            "timestamp": timestamp,
            "component": {"type": "application", "bom-ref": "vexo", "name": "Vexo",
                          "version": version},
        },
        "components": files + components,
        "dependencies": [{"ref": "vexo", "dependsOn": [f["bom-ref"] for f in files]}] +
                        [{"ref": f["bom-ref"], "dependsOn": [c["bom-ref"] for c in components]}
                         for f in files],
    }
    return json.dumps(document, indent=2, ensure_ascii=False) + "\n"


def cmd_components(args):
    components = json.loads(Path(args.list).read_text(encoding="utf-8"))["components"]
    inputs = set()
    for map_file in args.map:
        inputs |= linked_inputs(Path(map_file).read_text(encoding="utf-8", errors="replace"))
    linked, unlisted = assign_components(inputs, components, args.build_dir, args.deps_prefix)
    compiled, unlisted_headers = assign_headers(
        compiled_files(Path(args.compiled_deps).read_text(encoding="utf-8", errors="replace")),
        components, args.build_dir, args.source_dir, args.deps_prefix)
    faults = []
    if unlisted:
        faults.append("linked, but in no component of " + args.list + ":\n  " +
                      "\n  ".join(unlisted))
    if unlisted_headers:
        faults.append("compiled in, but in no component of " + args.list + ":\n  " +
                      "\n  ".join(unlisted_headers))
    if faults:
        raise ReleaseError("\n".join(faults))
    used = set(linked) | set(compiled)
    for component in components:
        if component["name"] not in used:
            print(f"release: {component['name']} is neither linked nor compiled in; "
                  "it is left out of the notices", file=sys.stderr)
    described = describe_components(used, components, args.deps_prefix, args.deps_source)
    Path(args.notices).write_text(notices_text(described, args.version), encoding="utf-8")
    executables = [(Path(e).name, Path(e).read_bytes()) for e in args.executable]
    Path(args.sbom).write_text(sbom(described, args.version, args.epoch, executables),
                               encoding="utf-8")
    for entry in described:
        print(f"release: {entry['name']} {entry['version']} ({entry['licence']})")


# --- the zip -----------------------------------------------------------------


def write_zip(out, entries, epoch):
    """entries: (name in the zip, bytes). The DOS time of the zip format has
    no zone and starts in 1980."""
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(out, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)


def cmd_zip(args):
    entries = []
    for entry in args.entry:
        name, _, path = entry.partition("=")
        data = Path(path).read_bytes()
        if name.endswith(".txt") or name == "LICENSE":
            # Notepad and every Windows editor read these line ends.
            data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        entries.append((name, data))
    write_zip(args.out, entries, args.epoch)


# --- the version -------------------------------------------------------------


def project_version(cmakelists):
    match = re.search(r"project\(\s*vexo\s+VERSION\s+(\d+)\.(\d+)\.(\d+)\.(\d+)",
                      Path(cmakelists).read_text(encoding="utf-8"))
    if not match:
        raise ReleaseError(f"no project(vexo VERSION a.b.c.d) in {cmakelists}")
    return tuple(int(n) for n in match.groups())


def version_text(numbers):
    return f"{numbers[0]}{numbers[1]:02d}{numbers[2]:02d}.{numbers[3]}"


def pe_resources(data):
    """Maps resource type -> the data of its first entry, from a PE32+ file."""
    if data[:2] != b"MZ":
        raise ReleaseError("not a PE file")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ReleaseError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise ReleaseError("not a 64-bit PE file")
    rsrc_rva, rsrc_size = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    table = optional + optional_size
    spans = []
    for i in range(sections):
        virtual_size, rva, raw_size, raw = struct.unpack_from("<8xIIII", data, table + 40 * i)
        spans.append((rva, max(virtual_size, raw_size), raw))

    def at(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise ReleaseError(f"address {rva:#x} is in no section")

    base = at(rsrc_rva)

    def entries(offset):
        named, numbered = struct.unpack_from("<12xHH", data, base + offset)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            yield ident, target

    def first_leaf(target):
        while target & 0x80000000:
            target = next(entries(target & 0x7FFFFFFF))[1]
        rva, size = struct.unpack_from("<II", data, base + target)
        return data[at(rva):at(rva) + size]

    return {ident: first_leaf(target) for ident, target in entries(0) if ident < 0x80000000}


def version_resource(data):
    """The numbers of VS_FIXEDFILEINFO and the strings of the version resource."""
    block = pe_resources(data).get(16)
    if block is None:
        raise ReleaseError("no version resource")
    fixed = block.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        raise ReleaseError("no VS_FIXEDFILEINFO in the version resource")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<8xIIII", block, fixed)
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731
    strings = {}
    text = block.decode("utf-16-le", errors="replace")
    for key in ("FileVersion", "ProductVersion", "OriginalFilename"):
        match = re.search(key + r"\x00+([^\x00]+)", text)
        if match:
            strings[key] = match.group(1)
    manifest = pe_resources(data).get(24, b"").decode("utf-8", errors="replace")
    match = re.search(r'<assemblyIdentity[^>]*name="Velmar\.Vexo"[^>]*version="([^"]+)"', manifest)
    return {
        "file": split(file_ms, file_ls),
        "product": split(product_ms, product_ls),
        "strings": strings,
        "manifest": match.group(1) if match else None,
    }


def version_faults(zip_path, numbers):
    """What in the zip does not carry the version of project()."""
    text = version_text(numbers)
    dotted = ".".join(str(n) for n in numbers)
    faults = []
    if Path(zip_path).name != f"vexo-{text}-windows-x64.zip":
        faults.append(f"the zip is named {Path(zip_path).name}, not vexo-{text}-windows-x64.zip")
    with zipfile.ZipFile(zip_path) as archive:
        for name in ("vexo.exe", "vexo.com"):
            found = version_resource(archive.read(name))
            expected = {
                "file": numbers,
                "product": numbers,
                "strings": {"FileVersion": text, "ProductVersion": text, "OriginalFilename": name},
                "manifest": dotted,
            }
            for key, want in expected.items():
                if found[key] != want:
                    faults.append(f"{name}: {key} is {found[key]}, not {want}")
    return faults


def cmd_version(args):
    numbers = project_version(args.cmakelists)
    faults = version_faults(args.zip, numbers)
    if faults:
        raise ReleaseError("\n  ".join(["the version is not the one of project():", *faults]))
    print(f"release: {Path(args.zip).name} carries version {version_text(numbers)} throughout")


# --- comparing two releases ---------------------------------------------------


def first_difference(a, b):
    """The offset of the first byte that differs, or None if equal."""
    if a == b:
        return None
    for offset, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return offset
    return min(len(a), len(b))


def differences(dir_a, dir_b):
    """A description of each file that differs between the two folders."""
    found = []
    names_a = sorted(p.relative_to(dir_a).as_posix() for p in Path(dir_a).rglob("*") if p.is_file())
    names_b = sorted(p.relative_to(dir_b).as_posix() for p in Path(dir_b).rglob("*") if p.is_file())
    for name in sorted(set(names_a) ^ set(names_b)):
        found.append(f"{name}: only in {dir_a if name in names_a else dir_b}")
    for name in sorted(set(names_a) & set(names_b)):
        a = Path(dir_a, name).read_bytes()
        b = Path(dir_b, name).read_bytes()
        offset = first_difference(a, b)
        if offset is None:
            continue
        line = f"{name}: differs from byte {offset} (sizes {len(a)} and {len(b)})"
        if name.endswith(".zip"):
            line += "".join("\n    " + inner for inner in _zip_differences(a, b))
        found.append(line)
    return found


def _zip_differences(a, b):
    found = []
    with zipfile.ZipFile(io.BytesIO(a)) as za, zipfile.ZipFile(io.BytesIO(b)) as zb:
        if za.namelist() != zb.namelist():
            found.append(f"entries {za.namelist()} and {zb.namelist()}")
        for name in za.namelist():
            if name not in zb.namelist():
                continue
            offset = first_difference(za.read(name), zb.read(name))
            if offset is not None:
                found.append(f"{name} inside it differs from byte {offset}")
            ia, ib = za.getinfo(name), zb.getinfo(name)
            if (ia.date_time, ia.external_attr) != (ib.date_time, ib.external_attr):
                found.append(f"{name} inside it has other times or permissions")
    return found


def cmd_compare(args):
    found = differences(args.first, args.second)
    if found:
        raise ReleaseError("the two releases differ:\n  " + "\n  ".join(found))
    print(f"release: {args.first} and {args.second} hold the same bytes")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("components")
    p.add_argument("--list", default=str(HERE / "components.json"))
    p.add_argument("--map", action="append", required=True)
    p.add_argument("--compiled-deps", required=True,
                   help="`ninja -t deps` of the build: the files each object was compiled from")
    p.add_argument("--build-dir", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--deps-prefix", required=True)
    p.add_argument("--deps-source", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--epoch", type=int, required=True)
    p.add_argument("--executable", action="append", default=[])
    p.add_argument("--notices", required=True)
    p.add_argument("--sbom", required=True)
    p.set_defaults(run=cmd_components)

    p = sub.add_parser("zip")
    p.add_argument("--out", required=True)
    p.add_argument("--epoch", type=int, required=True)
    p.add_argument("entry", nargs="+", help="NAME=PATH, in the order of the zip")
    p.set_defaults(run=cmd_zip)

    p = sub.add_parser("version")
    p.add_argument("--cmakelists", required=True)
    p.add_argument("zip")
    p.set_defaults(run=cmd_version)

    p = sub.add_parser("compare")
    p.add_argument("first")
    p.add_argument("second")
    p.set_defaults(run=cmd_compare)

    args = parser.parse_args(argv)
    try:
        args.run(args)
    except ReleaseError as error:
        print(f"release: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
