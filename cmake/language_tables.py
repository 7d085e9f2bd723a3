#!/usr/bin/env python3
"""Compiles the built-in language files into C++ tables at build time.

Run by CMake: language_tables.py OUTPUT.cpp FILE.yaml...

The program then looks its built-in texts up in ready tables instead of
parsing YAML at every start. The files are plain: top-level sections
(`meta`, `messages`) holding `key: value` lines whose values are double- or
single-quoted or plain one-line scalars, with comments and blank lines
between. Anything else stops the build with the file and line, so that a
construct this reader does not know never turns into a wrong text. A test
compares every table with yaml-cpp's reading of the same file.
"""

import os
import re
import sys

KEY = re.compile(r"^([A-Za-z0-9_.\-]+)[ \t]*:(?:[ \t]+(.*))?$")
SECTION = re.compile(r"^([A-Za-z0-9_.\-]+)[ \t]*:[ \t]*(#.*)?$")
NULLS = {"~", "null", "Null", "NULL"}

SIMPLE_ESCAPES = {
    "0": "\0", "a": "\a", "b": "\b", "t": "\t", "\t": "\t", "n": "\n",
    "v": "\v", "f": "\f", "r": "\r", "e": "\x1b", " ": " ", '"': '"',
    "/": "/", "\\": "\\", "N": "\u0085", "_": "\u00a0", "L": "\u2028",
    "P": "\u2029",
}
HEX_ESCAPES = {"x": 2, "u": 4, "U": 8}


class Fault(Exception):
    pass


def rest_is_comment(rest):
    rest = rest.strip(" \t")
    return rest == "" or rest.startswith("#")


def double_quoted(text):
    """Reads a double-quoted scalar at the start of text; returns its value."""
    out = []
    i = 1
    while i < len(text):
        c = text[i]
        if c == '"':
            if not rest_is_comment(text[i + 1:]):
                raise Fault("text after a quoted value")
            return "".join(out)
        if c == "\\":
            i += 1
            if i >= len(text):
                break
            e = text[i]
            if e in SIMPLE_ESCAPES:
                out.append(SIMPLE_ESCAPES[e])
            elif e in HEX_ESCAPES:
                digits = text[i + 1:i + 1 + HEX_ESCAPES[e]]
                if len(digits) != HEX_ESCAPES[e] or not re.fullmatch(r"[0-9A-Fa-f]+", digits):
                    raise Fault("bad \\%s escape" % e)
                out.append(chr(int(digits, 16)))
                i += len(digits)
            else:
                raise Fault("unknown escape \\%s" % e)
        else:
            out.append(c)
        i += 1
    raise Fault("a quoted value must end on its line")


def single_quoted(text):
    out = []
    i = 1
    while i < len(text):
        c = text[i]
        if c == "'":
            if i + 1 < len(text) and text[i + 1] == "'":
                out.append("'")
                i += 2
                continue
            if not rest_is_comment(text[i + 1:]):
                raise Fault("text after a quoted value")
            return "".join(out)
        out.append(c)
        i += 1
    raise Fault("a quoted value must end on its line")


def plain(text):
    """A plain scalar: up to a comment, trimmed; None for YAML's null."""
    comment = re.search(r"[ \t]#", text)
    if comment:
        text = text[:comment.start()]
    text = text.strip(" \t")
    if text in NULLS or text == "":
        return None
    if text[0] in "[]{}&*!|>%@`,?:-" or ": " in text or text.endswith(":"):
        raise Fault("only quoted or simple plain values are supported")
    return text


def value_of(text):
    if text is None or rest_is_comment(text):
        return None
    if text.startswith('"'):
        return double_quoted(text)
    if text.startswith("'"):
        return single_quoted(text)
    return plain(text)


def read_language_file(path):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    if text.startswith("\ufeff"):
        text = text[1:]
    sections = {}
    current = None
    for number, line in enumerate(text.splitlines(), 1):
        try:
            stripped = line.strip(" \t")
            if stripped == "" or stripped.startswith("#"):
                continue
            if "\t" in line[:len(line) - len(line.lstrip(" \t"))]:
                raise Fault("tabs may not indent")
            if not line.startswith(" "):
                match = SECTION.match(line)
                if not match:
                    raise Fault("expected a section such as 'messages:'")
                name = match.group(1)
                if name in sections:
                    raise Fault("section '%s' appears twice" % name)
                current = sections[name] = []
                continue
            if current is None:
                raise Fault("an indented line outside a section")
            match = KEY.match(stripped)
            if not match:
                raise Fault("expected 'key: value'")
            key, value = match.group(1), value_of(match.group(2))
            if any(k == key for k, _ in current):
                raise Fault("key '%s' appears twice" % key)
            current.append((key, value))
        except Fault as fault:
            raise Fault("%s:%d: %s" % (path, number, fault)) from None
    for name in sections:
        if name not in ("meta", "messages"):
            raise Fault("%s: unknown section '%s'" % (path, name))
    meta = dict(sections.get("meta", []))
    return {
        "file": os.path.basename(path),
        "name": meta.get("name") or "",
        "font": meta.get("font") or "",
        "messages": sections.get("messages"),
    }


def literal(value):
    """A C++ string_view literal; bytes outside printable ASCII as octal."""
    out = ['"']
    for byte in value.encode("utf-8"):
        c = chr(byte)
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= byte < 0x7F and c != "?":
            out.append(c)
        else:
            out.append("\\%03o" % byte)
    out.append('"sv')
    return "".join(out)


def generate(paths):
    languages = sorted((read_language_file(p) for p in paths), key=lambda l: l["file"].encode())
    parts = [
        "// Generated at build time by cmake/language_tables.py; do not edit.\n",
        '#include "i18n/builtin_tables.h"\n\n',
        "namespace vexo::i18n {\nnamespace {\nusing namespace std::string_view_literals;\n\n",
    ]
    for index, lang in enumerate(languages):
        if not lang["messages"]:
            continue
        parts.append("constexpr BuiltinMessage kMessages%d[] = {\n" % index)
        for key, value in sorted(lang["messages"], key=lambda m: m[0].encode()):
            parts.append("    {%s, %s},\n" % (literal(key), literal(value or "")))
        parts.append("};\n\n")
    parts.append("constexpr BuiltinLanguage kLanguages[] = {\n")
    for index, lang in enumerate(languages):
        messages = "kMessages%d" % index if lang["messages"] else "{}"
        parts.append("    {%s, %s, %s, %s},\n" %
                     (literal(lang["file"]), literal(lang["name"]), literal(lang["font"]), messages))
    parts.append("};\n\n}  // namespace\n\n")
    parts.append("std::span<const BuiltinLanguage> builtinLanguages() {\n  return kLanguages;\n}\n\n")
    parts.append("}  // namespace vexo::i18n\n")
    return "".join(parts)


def main():
    if len(sys.argv) < 2:
        sys.stderr.write("usage: language_tables.py OUTPUT.cpp FILE.yaml...\n")
        return 2
    output = sys.argv[1]
    try:
        content = generate(sys.argv[2:])
    except (Fault, UnicodeDecodeError) as fault:
        sys.stderr.write("language_tables.py: %s\n" % fault)
        return 1
    # An unchanged table is not written again, so nothing recompiles.
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == content:
                return 0
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
