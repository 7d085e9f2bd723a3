#!/usr/bin/env python3
"""Writes the seed corpora in corpus/<target>/: the project's own files and
fixtures in the form each target reads, and a few hostile inputs. Run again
after changing it; the seeds are committed."""
import hashlib
import os
import struct
from pathlib import Path

here = Path(__file__).resolve().parent
root = here.parent.parent
corpus = here / "corpus"


def put(target, data):
    if isinstance(data, str):
        data = data.encode()
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return (~s) & 0xFFFF


def icmp(type_, code, ident, seq, body=b""):
    m = struct.pack("!BBHHH", type_, code, 0, ident, seq) + body
    return m[:2] + struct.pack("!H", checksum(m)) + m[4:]


def ipv4(src, dst, payload, ttl=64, proto=1, total=None):
    length = 20 + len(payload) if total is None else total
    return struct.pack("!BBHHHBBH4s4s", 0x45, 0, length, 0, 0, ttl, proto, 0,
                       bytes(src), bytes(dst)) + payload


# ---- ICMP: the echo of 198.51.100.9, id 0x1234, sequence 0x42 ----
dest, router, me = [198, 51, 100, 9], [203, 0, 113, 1], [192, 0, 2, 7]
payload = b"vexo-ping-abcdefghijklmnopqrstuv"
request = icmp(8, 0, 0x1234, 0x42, payload)
quoted = ipv4(me, dest, request[:8], ttl=1)
for flag in (b"\0", b"\1"):
    put("icmp", flag + ipv4(dest, me, icmp(0, 0, 0x1234, 0x42, payload), ttl=57))
    put("icmp", flag + ipv4(router, me, icmp(11, 0, 0, 0, b"\0" * 4 + quoted), ttl=254))
    put("icmp", flag + ipv4(router, me, icmp(3, 3, 0, 0, b"\0" * 4 + quoted)))
put("icmp", b"\0" + ipv4(dest, me, icmp(0, 0, 0x1234, 0x42, payload), total=2000))  # oversized length
put("icmp", b"\0" + ipv4(dest, me, icmp(0, 0, 0x1234, 0x42, payload))[:27])  # truncated
put("icmp", b"\1" + bytes([0x4F]) + ipv4(dest, me, b"")[1:] + b"\0" * 40)  # options to the end

# ---- Public address answers: the piece size, then the body ----
for body in ["203.0.113.5", "203.0.113.5\n", " \t203.0.113.5\r\n", "::ffff:203.0.113.5",
             "203.000.113.5", "256.1.1.1", "1.2.3", "<html>blocked</html>", "2001:db8::1",
             "0.0.0.0", "255.255.255.255", "1.2.3.4" + " " * 80 + "5.6.7.8", "１.２.３.４"]:
    put("public_answer", b"\x07" + body.encode())
    put("public_answer", b"\xff" + body.encode())

# ---- Configuration files: the template and the test fixtures ----
template = (root / "src/config/template.yaml").read_text()
yaml_seeds = [
    template,
    "",
    "# only a comment\n",
    "title: Office\nrefresh_seconds: 30\nlanguage: zh-TW\n",
    "profiles:\n  - name: Quick\n    checks:\n      - {type: ping, host: <gateway>}\n"
    "      - {type: dns, host: example.com, server: <dns>}\n"
    "      - {type: tcp, host: <ip>, port: 443}\n      - {type: tracert, host: <hostname>, max_hops: 999}\n",
    "check_defaults: {count: -1, timeout_ms: 0, max_hops: 1000, stop_after: 2}\n",
    "link_button:\n  caption: ''\n  url: https://example.com/<ip>\n",
    "public_ip_services: [https://a.example, ~, 'http://b.example']\n",
    "title: [not, text]\n",
    "profiles: {name: x}\n",
    "a: &x 1\nb: *x\nc: *y\n",
    "title: \"open quote\n\n",
    "  title: indented\nlanguage: en\n",
    "title: a\n---\nlanguage: en\n",
    "title: a\n...\n",
    "language: en\nlanguage: vi\n",
    "\ufefftitle: bom\r\nlanguage: th\r\n",
    "[" * 200 + "]" * 200,
]
for text in yaml_seeds:
    put("config", text)
    put("language_line", b"\x05zh-TW" + text.encode())
put("language_line", b"\x02en" + b"title: x\nlanguage  : vi # mine\nz: 1\n")
put("language_line", b"\x01\xff" + b"title: x\n")

# ---- Language files: the built-in ones and broken ones ----
for f in sorted((root / "src/i18n/language").glob("*.yaml")):
    put("language_file", f.read_bytes())
for text in ["meta: {name: Test}\nmessages:\n  common.field: \"%[3]s %[2]s %[1]s %s %d %w %!\"\n"
             "  a: \"%\"\n  b: \"%[0]s %[99]s %-99999999d\"\n",
             "meta: {name: Test}\nmessages: [1, 2]\n", "messages:\n  a: {x: 1}\n", "- 1\n", ":",
             "meta:\n  name: \"x\nmessages: {}\n"]:
    put("language_file", text)

# ---- Formats: the first byte gives the arguments ----
for fmt in ["%s: %s", "%d/%d done, %d running", "%s format error: %w", "%[2]s %[1]s",
            "100%%", "%", "%[", "%[1", "%[0]s", "%[999]d", "%-8s|", "%08d", "%99999999999s",
            "%é", "%!s", "no verbs", "%w %w", "%v %x"]:
    for first in (0x00, 0x01, 0x06, 0x1b, 0xe4):
        put("format", bytes([first]) + fmt.encode())

# ---- The typed host of the test page: the first byte picks the type ----
for text in ["example.com", "example.com:443", "[2001:db8::1]:53", "[::1]", "a:b:c", "host:",
             ":80", "host:+443", "host:-1", "host:99999999999999999999", " 192.0.2.1:80 ",
             "[x]]:1", "[[x]:1", "host:0080", "-9223372036854775808", "9223372036854775807"]:
    for first in (0, 3):
        put("manual_item", bytes([first]) + text.encode())

# ---- Command lines: a whole line, or arguments between zero bytes ----
for line in ['"C:\\vexo.exe" --cli --profile "快速檢測"', 'vexo.exe a\\\\"b c', 'x "a""b"""c',
             'x a\\\\\\"b', 'x ""', '"unterminated', 'x \t a\t"b c"d e']:
    put("command_line", b"\0" + line.encode())
for args in [["--cli", "--profile", "My profile"], ["", "a\\", 'say "hi"\\'], ["\\\\\\\"", " "]]:
    put("command_line", b"\1" + b"\0".join(a.encode() for a in args))


# ---- Netlink answers to request 1 ----
def rtattr(kind, data):
    length = 4 + len(data)
    return struct.pack("=HH", length, kind) + data + b"\0" * ((4 - length % 4) % 4)


def nlmsg(kind, body, flags=2, seq=1):
    return struct.pack("=IHHII", 16 + len(body), kind, flags, seq, 0) + body


link = nlmsg(16, struct.pack("=BxHiII", 0, 1, 2, 0x1043, 0) + rtattr(3, b"eth0\0") +
             rtattr(1, b"\x02\x00\x00\x00\x00\x01") + rtattr(16, b"\x06") +
             rtattr(18, rtattr(1, b"veth\0")))
address = nlmsg(20, struct.pack("=BBBBI", 2, 24, 0, 0, 2) + rtattr(2, bytes([192, 0, 2, 7])) +
                rtattr(1, bytes([192, 0, 2, 7])))
route = nlmsg(24, struct.pack("=BBBBBBBBI", 2, 0, 0, 0, 254, 3, 0, 1, 0) +
              rtattr(5, bytes([192, 0, 2, 1])) + rtattr(4, struct.pack("=I", 2)) +
              rtattr(15, struct.pack("=I", 254)) +
              rtattr(9, struct.pack("=HBBi", 16, 0, 0, 3) + rtattr(5, bytes([192, 0, 2, 254]))))
neighbour = nlmsg(28, struct.pack("=BxxxiHBB", 2, 2, 2, 0, 1) + rtattr(1, bytes([192, 0, 2, 1])) +
                  rtattr(2, b"\x02\x00\x00\x00\x00\x02"))
done = nlmsg(3, struct.pack("=i", 0), flags=2)
error = nlmsg(2, struct.pack("=i", -1), flags=0)
put("netlink", link + address + route + neighbour + done)
put("netlink", link)
put("netlink", error)
put("netlink", link[:30])  # cut short
put("netlink", struct.pack("=IHHII", 0xFFFF, 16, 2, 1, 0) + link[16:])  # length past the end
# Error codes with no error number: the lowest int, and one past the last.
put("netlink", nlmsg(2, struct.pack("=i", -2**31), flags=0))
put("netlink", link + nlmsg(3, struct.pack("=i", -4096), flags=2))


# ---- DNS: the first byte picks A, AAAA, a server or a host name ----
def name(n):
    return b"".join(bytes([len(p)]) + p.encode() for p in n.split(".")) + b"\0"


def reply(qtype, answers, rcode=0):
    header = struct.pack("!HHHHHH", 0x1234, 0x8180 | rcode, 1, len(answers), 0, 0)
    question = name("example.com") + struct.pack("!HH", qtype, 1)
    records = b"".join(b"\xc0\x0c" + struct.pack("!HHIH", t, 1, 60, len(d)) + d for t, d in answers)
    return header + question + records


put("dns", b"\0" + reply(1, [(1, bytes([192, 0, 2, 1])), (1, bytes([192, 0, 2, 2]))]))
put("dns", b"\1" + reply(28, [(28, bytes(15) + b"\1")]))
put("dns", b"\0" + reply(1, [(5, name("alias.example.com")), (1, bytes([192, 0, 2, 3]))]))
put("dns", b"\0" + reply(1, [], rcode=3))
put("dns", b"\0" + reply(1, [(1, b"\1\2")]))  # short address
put("dns", b"\0" + reply(1, [(1, bytes([192, 0, 2, 1]))])[:-3])  # truncated
for server in ["192.0.2.53", "192.0.2.53:5353", "[2001:db8::53]:53", "2001:db8::53", "dns.example",
               "a,b", "[::1", "host:0", "host:65536", ":53", "[]:53"]:
    put("dns", b"\2" + server.encode())
for host in ["example.com", "example.com.", "a..b", "x" * 64 + ".com", "a b", "", "."]:
    put("dns", b"\3" + host.encode())
