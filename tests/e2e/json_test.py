#!/usr/bin/env python3
"""The JSON report of text mode, from the real program, against the
published schema (docs/report.schema.json) and against the text report of
the same run.

    json_test.py PATH/TO/vexo[.exe] [RUNNER]

RUNNER (scripts/wine-run.sh) starts the Windows build. Nothing leaves the
machine: the lookup service and every test item are on loopback.
"""
import copy
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

import jsonschema

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA_PATH = os.path.join(HERE, "..", "..", "docs", "report.schema.json")

from checks import check, finish


def strict(schema):
    """The schema with every object closed to fields it does not name. The
    published schema leaves objects open, as the version rule needs for
    readers; the program's own output must hold no field it does not
    publish, so a misspelt name fails here."""
    schema = copy.deepcopy(schema)

    def close(node):
        if isinstance(node, dict):
            if "properties" in node and "additionalProperties" not in node:
                node["additionalProperties"] = False
            for value in node.values():
                close(value)
        elif isinstance(node, list):
            for value in node:
                close(value)

    close(schema)
    # The echo and hop objects add one field to the shared outcome through
    # allOf, which a closed outcome would refuse: they are closed with it.
    for name, extra in (("pingRecord", "sequence"), ("traceRecord", "number")):
        items = schema["$defs"][name]["properties"]["echoes" if extra == "sequence" else "hops"]["items"]
        outcome = copy.deepcopy(schema["$defs"]["outcome"])
        outcome["properties"][extra] = items["properties"][extra]
        outcome["required"] = outcome["required"] + [extra]
        items.clear()
        items.update(outcome)
    return schema


with open(SCHEMA_PATH, encoding="utf-8") as f:
    SCHEMA = json.load(f)
jsonschema.Draft202012Validator.check_schema(SCHEMA)
OPEN = jsonschema.Draft202012Validator(SCHEMA)
CLOSED = jsonschema.Draft202012Validator(strict(SCHEMA))


def schema_errors(validator, doc):
    return [f"{'/'.join(map(str, e.absolute_path))}: {e.message}"
            for e in validator.iter_errors(doc)]


def valid(name, doc):
    errors = schema_errors(OPEN, doc) + schema_errors(CLOSED, doc)
    check(f"{name}: valid against the schema", not errors, "\n".join(errors[:20]))


class Program:
    def __init__(self, binary, work, runner):
        self.work = work
        self.runner = [runner] if runner else []
        app = os.path.join(work, "app")
        os.makedirs(app)
        self.exe = os.path.join(app, os.path.basename(binary))
        shutil.copy(binary, self.exe)
        own_curl = os.path.join(os.path.dirname(binary), "libvexo-curl.so.4")
        if not runner and os.path.exists(own_curl):
            shutil.copy(own_curl, app)
        self.env = {k: v for k, v in os.environ.items()
                    if k.lower() not in ("language", "lc_messages", "lc_all", "lang",
                                         "http_proxy", "https_proxy", "all_proxy", "no_proxy")}
        self.env.update(LC_ALL="C", LANG="C", NO_PROXY="127.0.0.1",
                        HTTP_PROXY="http://127.0.0.1:9", HTTPS_PROXY="http://127.0.0.1:9")

    def config(self, name, text):
        path = os.path.join(self.work, name + ".yaml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run(self, config, profile=None):
        command = self.runner + [self.exe, "--cli", "--config", config]
        if profile:
            command += ["--profile", profile]
        r = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, env=self.env,
                           timeout=120)
        out = r.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        err = r.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
        return r.returncode, out, err


def parse(name, out):
    try:
        return json.loads(out)
    except ValueError as e:
        check(f"{name}: standard output is JSON", False, f"{e}\n{out[:2000]}")
        return None


def saved_pair(folder):
    """The one text file and JSON document in the folder, by their names."""
    names = sorted(os.listdir(folder))
    check("saved: one .txt and one .json of one name",
          len(names) == 2 and names[0].endswith(".json") and names[1].endswith(".txt")
          and names[0][:-5] == names[1][:-4]
          and re.fullmatch(r"vexo-[^-]+-\d{8}-\d{6}", names[0][:-5]), names)
    if len(names) != 2:
        return None, None, None
    with open(os.path.join(folder, names[1]), "rb") as f:
        text = f.read()
    with open(os.path.join(folder, names[0]), "rb") as f:
        raw = f.read()
    for name in names:
        os.remove(os.path.join(folder, name))
    return names[0][:-5], text, raw


def ms_text(value):
    """The text report's words for a time in milliseconds."""
    return "<1 ms" if value < 1 else f"{int(value)} ms"


def check_information(case, doc, text):
    info = doc["information"]
    check(f"{case}: computer name as in the text",
          f"\nComputer: {info['computer_name']}\n" in text, (info["computer_name"], text))
    check(f"{case}: public address", info["public_ip"] == "203.0.113.7"
          and info["public_ip_error"] is None, info)
    check(f"{case}: title", info["title"] == "T " + info["computer_name"], info["title"])
    check(f"{case}: at most the first adapter is the Internet adapter",
          all(not a["internet"] for a in info["adapters"][1:]), info["adapters"])
    for a in info["adapters"]:
        head = f"★ {a['name']} (Internet)" if a["internet"] else a["name"]
        block = text.split("\n" + head + "\n", 1)
        check(f"{case}: adapter {a['name']} in the text", len(block) == 2, text)
        if len(block) != 2:
            continue
        block = block[1].split("\n\n", 1)[0] + "\n"
        for label, value in (("Local IP", ", ".join(a["ipv4"]) or "No IPv4 address"),
                             ("Adapter model", a["model"]), ("Local MAC", a["mac"] or "None"),
                             ("Gateway IP", a["gateway"] or "None"),
                             ("DNS", ", ".join(a["dns"]) or "None")):
            check(f"{case}: adapter {a['name']} {label}", f"{label}: {value}\n" in block,
                  (label, value, block))


def check_items(case, doc, text):
    marks = {"pass": "✔ Pass", "warn": "⚠ Warning", "fail": "✘ Fail", "stopped": "■ Stopped"}
    report = text.split("\n== Network test: ", 1)[1]
    checklist = report.split("\n\n", 1)[0].split("\n")[1:]
    details = report.split("\n-- Details --\n", 1)[1].split("\n\n")
    items = doc["run"]["items"]
    check(f"{case}: one line and one detail block per item",
          len(checklist) == len(items) == len(details), (checklist, details))
    for item, line, detail in zip(items, checklist, details):
        label = f"{item['name']} ({item['target']})" if item["name"] else item["target"]
        check(f"{case}: item {item['index']} status and target as in the text",
              line.startswith(marks.get(item["status"], "?") + " [")
              and f"] {label}: " in line and item["status_text"] in line, (item, line))
        check(f"{case}: item {item['index']} summary as in the text",
              line.endswith(": " + item["summary"]), (line, item["summary"]))
        if item["time_ms"] is not None:
            check(f"{case}: item {item['index']} time as in the text",
                  ms_text(item["time_ms"]) in detail, (item["time_ms"], detail))
    counts = doc["run"]["counts"]
    check(f"{case}: counts add up",
          sum(counts.values()) == len(items)
          and all(counts[s] == sum(i["status"] == s for i in items) for s in counts), counts)
    header = report.split("\n", 1)[0]
    check(f"{case}: counts as in the header",
          all((f"{n} {w}" in header) == (n > 0) for n, w in
              ((counts["pass"], "Pass"), (counts["fail"], "Fail"), (counts["stopped"], "Stopped"))),
          (header, counts))


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    binary = sys.argv[1]
    runner = sys.argv[2] if len(sys.argv) == 3 and sys.argv[2] else None
    work = tempfile.mkdtemp()
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "lookup_server.py"),
                               "203.0.113.7"], stdout=subprocess.PIPE, text=True)
    try:
        open_port, closed_port = server.stdout.readline().split()
        run_cases(Program(binary, work, runner), work, open_port, closed_port)
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return finish()


def run_cases(program, work, open_port, closed_port):
    saved = os.path.join(work, "saved")
    os.makedirs(saved)
    settings = (f'title: "T <hostname>"\n'
                f'public_ip_services: ["http://127.0.0.1:{open_port}/ip"]\n'
                f'profiles:\n'
                f'  - name: Pass\n'
                f'    checks:\n'
                f'      - {{type: tcp, name: open, host: 127.0.0.1, port: {open_port}}}\n'
                f'  - name: Mixed\n'
                f'    checks:\n'
                f'      - {{type: tcp, name: open, host: 127.0.0.1, port: {open_port}}}\n'
                f'      - {{type: tcp, host: 127.0.0.1, port: {closed_port}}}\n'
                f'      - {{type: tcp, host: x}}\n'
                f'      - {{type: bogus, host: x}}\n'
                f'  - name: Every kind\n'
                f'    checks:\n'
                f'      - {{type: ping, name: Loopback, host: 127.0.0.1, count: 2}}\n'
                f'      - {{type: tracert, host: 127.0.0.1, max_hops: 3}}\n'
                f'      - {{type: dns, host: localhost}}\n'
                f'      - {{type: dns, host: example.test, server: "127.0.0.1:{closed_port}", timeout_ms: 300}}\n'
                f'      - {{type: tcp, host: localhost, port: {open_port}}}\n'
                f'      - {{type: ping, host: "fe80::1"}}\n')
    json_config = program.config("json", "cli_output: json\n" + settings)
    text_config = program.config("text", f'save_reports: "{saved}"\n' + settings)

    # Each road once in JSON on standard output, and once in text with both
    # reports saved from the same run, whose values must agree.
    for profile, expect in ((None, None), ("pass", "pass"), ("mixed", "fail"),
                            ("every kind", "fail")):
        case = f"profile {profile}" if profile else "no profile"
        status, out, err = program.run(json_config, profile)
        doc = parse(case, out)
        if doc is None:
            continue
        valid(case, doc)
        check(f"{case}: nothing on standard error", err == "", err)
        check(f"{case}: document fields", doc["schema"].startswith("1.")
              and doc["language"] == "en" and doc["redacted"] == []
              and doc["configuration_error"] is None, doc)
        info_failed = bool(doc["information"]["errors"])
        if profile is None:
            check(f"{case}: no run", doc["run"] is None, doc["run"])
            check(f"{case}: status from the information", status == (1 if info_failed else 0),
                  status)
        else:
            run = doc["run"]
            check(f"{case}: run finished", run["state"] == "finished"
                  and run["started"] <= run["finished"], run)
            statuses = {i["status"] for i in run["items"]}
            check(f"{case}: items {expect}", (statuses == {"pass"}) == (expect == "pass"), statuses)
            failed = run["counts"]["fail"] + run["counts"]["stopped"] > 0
            check(f"{case}: exit status as in text mode",
                  status == (1 if failed or info_failed else 0), status)

        text_status, text_out, text_err = program.run(text_config, profile)
        check(f"{case}: text output still text",
              text_out.startswith("[T ") and not text_out.lstrip().startswith("{"), text_out[:200])
        check(f"{case}: the same status in text", text_status == status, (text_status, status))
        base, text_bytes, json_bytes = saved_pair(saved)
        if base is None:
            continue
        check(f"{case}: text file has a byte-order mark and CR-LF line ends",
              text_bytes.startswith(b"\xef\xbb\xbf") and b"\r\n" in text_bytes
              and b"\n" not in text_bytes.replace(b"\r\n", b""), text_bytes[:200])
        saved_text = text_bytes[3:].decode("utf-8").replace("\r\n", "\n")
        check(f"{case}: text file is standard output", saved_text == text_out,
              (saved_text[:500], text_out[:500]))
        check(f"{case}: JSON file has no byte-order mark", not json_bytes.startswith(b"\xef"))
        saved_doc = json.loads(json_bytes.decode("utf-8"))
        valid(f"{case} (saved)", saved_doc)
        check(f"{case}: file named after the computer",
              base.startswith("vexo-" + saved_doc["information"]["computer_name"] + "-"), base)
        check_information(case, saved_doc, saved_text)
        if profile:
            check_items(case, saved_doc, saved_text)

    # The values of each kind of record.
    status, out, err = program.run(json_config, "every kind")
    doc = parse("every kind", out)
    if doc:
        items = doc["run"]["items"]
        ping, trace, dns, dns_server, tcp, ping6 = [i["record"] for i in items]
        check("ping: echoes", [e["outcome"] for e in ping["echoes"]] == ["reply", "reply"]
              and [e["sequence"] for e in ping["echoes"]] == [1, 2]
              and ping["statistics"]["received"] == 2, ping)
        check("tracert: reached at hop 1", trace["end"] == "reached"
              and [h["number"] for h in trace["hops"]] == [1]
              and trace["hops"][0]["from"] == "127.0.0.1", trace)
        check("dns: the system's resolver", dns["server"] is None and dns["error"] is None
              and {"family": "ipv4", "address": "127.0.0.1"} in dns["addresses"], dns)
        check("dns: a server that refuses", dns_server["server"] == f"127.0.0.1:{closed_port}"
              and dns_server["error"] is not None and dns_server["addresses"] == []
              and items[3]["status"] == "fail", dns_server)
        check("tcp: connected", tcp["error"] is None and tcp["remote"] == f"127.0.0.1:{open_port}"
              and tcp["elapsed_ms"] is not None, tcp)
        check("ping: an IPv6 host fails with its reason", items[5]["status"] == "fail"
              and ping6["error"] is not None and ping6["error"]["text"] == items[5]["summary"],
              items[5])

    status, out, err = program.run(json_config, "mixed")
    doc = parse("mixed", out)
    if doc:
        items = doc["run"]["items"]
        check("problem item: its configuration's error as a value",
              items[2]["record"] == {"type": "problem", "error": {
                  "code": "config.item_err", "kind": "generic",
                  "text": "Item 3: tcp is missing port"}}, items[2])
        check("unknown type: kept as written", items[3]["type"] == "bogus"
              and items[3]["record"]["type"] == "problem", items[3])
        check("refused: code and kind", items[1]["record"]["error"]["kind"] == "connection_refused",
              items[1])

    # The schema itself catches a missing or misspelt field.
    if doc:
        broken = copy.deepcopy(doc)
        del broken["run"]["items"][0]["status"]
        check("schema: a missing field fails", schema_errors(OPEN, broken) != [])
        broken = copy.deepcopy(doc)
        broken["information"]["computer_nmae"] = broken["information"].pop("computer_name")
        check("schema: a misspelt field fails", schema_errors(OPEN, broken) != [])
        broken = copy.deepcopy(doc)
        broken["information"]["added_later"] = 1
        check("schema: a field added later is accepted by readers",
              schema_errors(OPEN, broken) == [])

    # Redacted: the document, the saved files and their names hide the
    # computer's name, its public address and every MAC address; the
    # addresses a technician needs stay.
    plain_status, plain_out, _ = program.run(json_config, "every kind")
    plain = parse("plain for redaction", plain_out)
    hidden_folder = os.path.join(work, "hidden")
    os.makedirs(hidden_folder)
    hidden_config = program.config(
        "hidden", f'cli_output: json\nsave_reports: "{hidden_folder}"\n'
        'redact: [mac, public_ip, computer_name]\n' + settings)
    status, out, err = program.run(hidden_config, "every kind")
    doc = parse("redacted", out)
    if plain and doc:
        valid("redacted", doc)
        info = doc["information"]
        real = plain["information"]
        check("redacted: says what", doc["redacted"] == ["mac", "public_ip", "computer_name"],
              doc["redacted"])
        check("redacted: the same exit status", status == plain_status, (status, plain_status))
        check("redacted: computer name and public address stood in",
              info["computer_name"] == "computer-1"
              and info["public_ip"] in (None, "public-1"), info)
        secrets = [real["computer_name"]] + ([real["public_ip"]] if real["public_ip"] else [])
        for adapter in real["adapters"]:
            secrets += [m for m in (adapter.get("mac"), adapter.get("gateway_mac")) if m]
        macs = [a.get("mac") for a in info["adapters"]] + [a.get("gateway_mac")
                                                          for a in info["adapters"]]
        check("redacted: every MAC a stand-in",
              all(m is None or m == "" or re.fullmatch(r"MAC-\d+", m) for m in macs), macs)
        names = sorted(os.listdir(hidden_folder))
        check("redacted: saved names leave the computer out",
              len(names) == 2 and all(re.fullmatch(r"vexo-\d{8}-\d{6}\.(json|txt)", n)
                                      for n in names), names)
        files = []
        for name in names:
            with open(os.path.join(hidden_folder, name), "rb") as saved_file:
                files.append(saved_file.read().decode("utf-8-sig"))
        for secret in secrets:
            # A computer name may be a short word that occurs elsewhere;
            # the addresses may not occur at all.
            pattern = (r'"' + re.escape(secret) + r'"' if secret == real["computer_name"]
                       else re.escape(secret))
            check(f"redacted: {secret} appears nowhere",
                  not re.search(pattern, out) and not any(re.search(pattern, t) for t in files))
        kept = [i["address"] for i in plain["run"]["items"] if i["address"]]
        check("redacted: loopback and link-local targets kept",
              [i["address"] for i in doc["run"]["items"] if i["address"]] == kept, kept)

    # Another language: the readable texts are in it, the names are not,
    # and the document names it.
    lang_config = program.config("lang", 'language: "zh-TW"\ncli_output: json\n' + settings)
    status, out, err = program.run(lang_config, "mixed")
    doc = parse("language", out)
    if doc:
        valid("language", doc)
        check("language: named and used", doc["language"] == "zh-TW"
              and doc["run"]["items"][1]["status"] == "fail"
              and doc["run"]["items"][1]["status_text"] != "Fail", doc["run"]["items"][1])

    # An unknown word: a warning naming it, and the text output.
    odd_config = program.config("odd", "cli_output: xml\n" + settings)
    status, out, err = program.run(odd_config)
    check("unknown cli_output: warning names it",
          err == 'Warning: cli_output: unknown value "xml" (use text, json); using text\n', err)
    check("unknown cli_output: text output", out.startswith("[T "), out[:200])

    # A configuration that cannot be read: the defaults, so text.
    broken_config = program.config("broken", "cli_output: json\ntitle: [unclosed\n")
    status, out, err = program.run(broken_config)
    check("broken configuration: warning and text",
          err.startswith("Warning: broken.yaml format error: ") and out.startswith("[Vexo] "),
          (err, out[:200]))

    # A folder that cannot be written: an error naming it, nothing else
    # changes.
    missing = os.path.join(work, "no such folder")
    bad_config = program.config("bad", f'save_reports: "{missing}"\n' + settings)
    status, out, err = program.run(bad_config, "pass")
    good_status, good_out, _ = program.run(text_config, "pass")
    saved_pair(saved)
    check("unwritable folder: error names the folder",
          err.startswith(f"Cannot save the reports in {missing}: ") and err.endswith("\n")
          and len(err) > len(f"Cannot save the reports in {missing}: \n"), err)
    check("unwritable folder: exit status unchanged", status == good_status, (status, good_status))
    check("unwritable folder: report still printed",
          out.startswith("[T ") and "== Network test: Pass (finished " in out, out[:300])
    check("unwritable folder: nothing written", not os.path.exists(missing))


if __name__ == "__main__":
    sys.exit(main())
