#!/usr/bin/env bash
# Prepares a Wine prefix for the window's tests:
#
#   prepare_prefix.sh PREFIX null|x11 DPI
#
# null: Wine's null graphics driver, so windows work without any X server
# (in-process tests); x11: the ordinary driver for runs on Xvfb. DPI is the
# screen's (96 or 144). The Windows font families that the language files
# name are mapped to Debian's fonts, as on Windows every script renders.
# Safe to run again; it only rewrites the settings.
set -euo pipefail

prefix=$1
driver=$2
dpi=$3

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY WAYLAND_DISPLAY
if command -v wine64 >/dev/null 2>&1; then
  wine=$(command -v wine64)
else
  wine=/usr/lib/wine/wine64
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

mkdir -p "$prefix"
exec 9>"$prefix/.vexo-prepare.lock"
flock 9
if [[ ! -e $prefix/.vexo-ready ]]; then
  # The server started here outlives wineboot; it must not hold the lock.
  "$wine" wineboot -i </dev/null >"$prefix/.vexo-init.log" 2>&1 9>&- ||
    { cat "$prefix/.vexo-init.log" >&2; exit 1; }
  touch "$prefix/.vexo-ready"
fi

graphics=x11
[[ $driver == null ]] && graphics=null
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
python3 - "$reg" "$graphics" "$dpi" <<'PY'
import sys

path, graphics, dpi = sys.argv[1], sys.argv[2], int(sys.argv[3])
replacements = {
    "Segoe UI": "DejaVu Sans",
    "Microsoft JhengHei UI": "Noto Sans CJK TC",
    "Microsoft YaHei UI": "Noto Sans CJK SC",
    "Leelawadee UI": "Loma",
    "Myanmar Text": "Padauk",
    "Consolas": "DejaVu Sans Mono",
}
# Texts that mix scripts (a star, an ideographic space or a small triangle
# beside Latin, Thai or Chinese text) borrow the glyphs the chosen face lacks
# from the others, as Windows does with its own fonts. Wine looks the links
# up under the face's own name ("Padauk Regular", "DejaVu Sans Bold"), and
# its own defaults overwrite some of the Windows names, so every name gets
# them. Text in a script that needs shaping (Thai, Burmese) is drawn from the
# primary font alone, so the Burmese font is one with Latin letters too.
files = {
    "DejaVu Sans": "DejaVuSans.ttf",
    "Noto Sans CJK TC": "NotoSansCJK-Regular.ttc",
    "Noto Sans CJK SC": "NotoSansCJK-Regular.ttc",
    "Loma": "Loma.ttf",
    "Padauk": "Padauk-Regular.ttf",
}
fallbacks = ["DejaVu Sans", "Noto Sans CJK TC", "Loma", "Padauk"]


def links_for(real):
    # An ASCII .reg file gives multi-strings as bytes of the ANSI code page.
    entries = [f"{files[f]},{f}" for f in fallbacks if f != real]
    return ",".join(f"{b:02x}" for b in ("\0".join(entries) + "\0\0").encode("ascii"))


lines = ["Windows Registry Editor Version 5.00", "",
         "[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]", f'"Graphics"="{graphics}"', "",
         "[HKEY_CURRENT_USER\\Control Panel\\Desktop]", f'"LogPixels"=dword:{dpi:08x}', "",
         "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]"]
lines += [f'"{name}"="{real}"' for name, real in replacements.items()]
# Text drawn through Uniscribe (the edit boxes) takes a missing script from
# one fallback font per script rather than from the links: Han, Thai and
# Burmese go to the fonts that have them. The value names are the scripts'
# tags as Wine numbers them.
def tag(name):
    return "%x" % int.from_bytes(name.encode("ascii"), "little")


lines += ["", "[HKEY_CURRENT_USER\\Software\\Wine\\Uniscribe\\Fallback]"]
lines += [f'"{tag(script)}"="{font}"'
          for script, font in (("hani", "Noto Sans CJK TC"), ("thai", "Loma"), ("mymr", "Padauk"))]
lines += ["", "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]"]
for name, real in replacements.items():
    for family in (name, real):
        for face in (family, family + " Regular", family + " Bold"):
            lines.append(f'"{face}"=hex(7):{links_for(real)}')
open(path, "w").write("\r\n".join(lines) + "\r\n")
PY
# Wine's drive Z: is the root of the file system.
"$wine" regedit /S "Z:${reg//\//\\}" 9>&-
# Settings of the display driver and the DPI are read when the server starts.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
