#!/usr/bin/env python3
"""Runs the built program in text mode as a user at a terminal would.

    interrupt_test.py progress PATH/TO/vexo
        The progress line on standard error: shown and cleared on a
        pseudo-terminal, never written when standard error is a file.

    interrupt_test.py keyboard PATH/TO/vexo[.exe] [RUNNER]
        Ctrl+C typed at the terminal the program was started from, the way a
        user stops it: natively the terminal sends SIGINT; the Windows build,
        started through RUNNER (scripts/wine-run.sh), gets a console whose
        Ctrl+C event reaches the program's console control handler.

    interrupt_test.py interrupt PATH/TO/vexo
        Ctrl+C (SIGINT) and SIGTERM while the program works: the run stops,
        the reports are still printed, a second interrupt ends the process.
        The program runs inside network namespaces of the test's own, where
        an address drops every packet sent to it and a gateway never answers
        ARP; without root the test is skipped (status 77).

Nothing leaves the machine: lookups go to a loopback server, tests to
loopback or to the namespaces' dropping link.
"""
import ctypes
import fcntl
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

SKIP = 77

try:
    import jsonschema

    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                           "report.schema.json"), encoding="utf-8") as _schema_file:
        SCHEMA = jsonschema.Draft202012Validator(json.load(_schema_file))
except ImportError:
    sys.exit("interrupt_test.py: Python's jsonschema module is missing (scripts/setup.sh tests)")
DROPPED = "10.77.0.9"  # Packets to it leave at once and vanish.
SILENT_GATEWAY = "10.77.0.254"  # Nobody answers its ARP requests.
LONG_NAME = "long " * 300  # Makes the report larger than a small pipe.

CLEAR = "\r\x1b[K"
PROGRESS = re.compile(r"\r\x1b\[K\x1b\[\?7l(.*?)\x1b\[\?7h", re.S)

from checks import check, finish


# --- Servers on loopback -----------------------------------------------------


class Listener:
    """A TCP listener that accepts; tells when it was reached, and when the
    program closed the connection, which its tcp item does as it ends."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.reached = threading.Event()
        self.closed = threading.Event()
        threading.Thread(target=self._serve, daemon=True).start()

    def clear(self):
        self.reached.clear()
        self.closed.clear()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.reached.set()
            threading.Thread(target=self._until_closed, args=(conn,), daemon=True).start()

    def _until_closed(self, conn):
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
        conn.close()
        self.closed.set()


class LookupServer:
    """Answers /ip with an address; holds /stall open without a word."""

    def __init__(self):
        self.stalled = threading.Event()
        self.asked = threading.Event()
        self.release = threading.Event()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.asked.set()
                if self.path == "/stall":
                    outer.stalled.set()
                    outer.release.wait(300)
                    return
                body = b"203.0.113.7\n"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def reset(self):
        self.stalled.clear()
        self.asked.clear()


# --- The program -------------------------------------------------------------


class Program:
    def __init__(self, binary, work, runner=None):
        self.work = work
        self.runner = [runner] if runner else []
        app = os.path.join(work, "app")
        os.makedirs(app, exist_ok=True)
        # A copy of its own: the program writes its language folder beside itself.
        self.exe = os.path.join(app, os.path.basename(binary))
        shutil.copy(binary, self.exe)
        self.env = {k: v for k, v in os.environ.items()
                    if k.lower() not in ("language", "lc_messages", "lc_all", "lang",
                                         "http_proxy", "https_proxy", "all_proxy", "no_proxy")}
        self.env.update(LC_ALL="C", LANG="C", NO_PROXY="127.0.0.1",
                        HTTP_PROXY="http://127.0.0.1:9", HTTPS_PROXY="http://127.0.0.1:9")

    def config(self, name, services, checks, timeout_seconds=3, extra=()):
        path = os.path.join(self.work, name + ".yaml")
        lines = list(extra) + ['title: "T"',
                 "public_ip_services: [" + ", ".join(f'"{s}"' for s in services) + "]",
                 f"public_ip_timeout_seconds: {timeout_seconds}",
                 "profiles:", "  - name: Long", "    checks:"]
        lines += ["      - " + c for c in checks]
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def start(self, config, stdout, stderr, terminal=None):
        """With a terminal, the program runs in a session of its own whose
        controlling terminal it is, on standard input."""
        command = self.runner + [self.exe, "--cli", "--config", config, "--profile", "long"]
        if terminal is None:
            return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=stderr, env=self.env)
        return subprocess.Popen(["setsid", "--ctty"] + command, stdin=terminal, stdout=stdout,
                                stderr=stderr, env=self.env)


class PtyReader:
    """The master side of a pseudo-terminal, read to the end on a thread."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        # Raw output: line feeds stay line feeds, as in the program's bytes.
        tty.setraw(self.slave)
        self.data = b""
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # EIO once every slave end is closed
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def text(self):
        with self.lock:
            return self.data.decode("utf-8", "replace")

    def wait_for(self, needle, limit=30):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if needle in self.text():
                return True
            time.sleep(0.01)
        return False

    def close_slave(self):
        if self.slave >= 0:
            os.close(self.slave)
            self.slave = -1

    def finish(self):
        self.close_slave()
        self.thread.join(10)
        os.close(self.master)
        return self.text()


def read_all(fd, limit=30):
    out = b""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        out += chunk
    return out.decode("utf-8", "replace")


def pipe_with_size(size):
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, 1031, size)  # F_SETPIPE_SZ
    return read_end, write_end


def bytes_waiting(fd):
    buf = bytearray(4)
    fcntl.ioctl(fd, termios.FIONREAD, buf)
    return int.from_bytes(buf, sys.byteorder)


def signal_pending(pid, sig):
    """Whether `sig` was sent to the process and no thread has taken it yet."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(("ShdPnd:", "SigPnd:")):
                    if int(line.split()[1], 16) >> (sig - 1) & 1:
                        return True
    except OSError:
        return False
    return False


def wait_until(condition, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.01)
    return False


def end_within(proc, limit):
    try:
        proc.wait(limit)
        return True
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return False


def still_running_after(proc, limit):
    try:
        proc.wait(limit)
        return False
    except subprocess.TimeoutExpired:
        return True


def item_lines(out, mark):
    return [line for line in out.split("\n") if line.startswith(mark + " ")]


# --- Progress ----------------------------------------------------------------


def progress_cases(program, lookup, listener):
    checks = [f"{{type: tcp, name: a, host: 127.0.0.1, port: {listener.port}}}",
              f"{{type: tcp, name: b, host: 127.0.0.1, port: {listener.port}}}"]
    config = program.config("progress", [lookup.url("/ip")], checks)

    # Standard error on a terminal, standard output a pipe.
    term = PtyReader()
    proc = program.start(config, subprocess.PIPE, term.slave)
    term.close_slave()
    out = proc.stdout.read().decode()
    proc.wait(60)
    err = term.finish()
    shown = PROGRESS.findall(err)
    check("progress: status", proc.returncode in (0, 1), proc.returncode)
    check("progress: phases in order",
          shown[:2] == ["Collecting network information…", "Looking up the public IP…"], shown)
    check("progress: counts while testing",
          "Testing: 2/2 done, 0 running" in shown
          and all(re.fullmatch(r"Testing: [0-2]/2 done, [0-2] running", s) for s in shown[2:]),
          shown)
    check("progress: cleared at the end", err.endswith(CLEAR), repr(err[-80:]))
    check("progress: nothing but progress on standard error",
          PROGRESS.sub("", err).replace(CLEAR, "") == "", repr(err))
    check("progress: standard output untouched",
          "\r" not in out and "\x1b" not in out and out.startswith("[T] ")
          and "\n\n== Network test: Long (finished " in out and ", 2 Pass) ==\n" in out, out)

    # Both streams on one terminal: each report starts on a cleared line.
    term = PtyReader()
    proc = program.start(config, term.slave, term.slave)
    term.close_slave()
    proc.wait(60)
    both = term.finish()
    check("progress: information report after a cleared line", CLEAR + "[T] " in both, repr(both))
    check("progress: test report after a cleared line",
          CLEAR + "\n== Network test: Long (finished " in both, repr(both))
    reports = PROGRESS.sub("", both).replace(CLEAR, "")
    check("progress: reports whole between progress lines",
          reports.startswith("[T] ") and "\n-- Details --\n" in reports
          and reports.endswith("\n") and "\x1b" not in reports, repr(both))

    # Standard error a file: nothing is written there.
    with open(os.path.join(program.work, "stderr"), "w+b") as err_file:
        proc = program.start(config, subprocess.PIPE, err_file)
        out = proc.stdout.read().decode()
        proc.wait(60)
        err_file.seek(0)
        err = err_file.read()
    check("progress: nothing on a redirected standard error", err == b"", err)
    check("progress: same report with standard error redirected",
          out.startswith("[T] ") and ", 2 Pass) ==\n" in out, out)


# --- Ctrl+C at the terminal ---------------------------------------------------


def keyboard_cases(program, lookup, listener):
    # The first item passes at once; the pings could go on for a day. The
    # four items fit the general pool's four slots, so all of them run.
    checks = ([f"{{type: tcp, name: first, host: 127.0.0.1, port: {listener.port}}}"]
              + ["{type: ping, host: 127.0.0.1, count: 100000}"] * 3)
    config = program.config("keyboard", [lookup.url("/ip")], checks)
    case = "Ctrl+C typed at the terminal"
    master, slave = os.openpty()
    proc = program.start(config, subprocess.PIPE, subprocess.PIPE, terminal=slave)
    os.close(slave)
    reached = listener.reached.wait(120)
    listener.closed.wait(60)  # The first item has ended.
    os.write(master, b"\x03")
    try:
        out, err = proc.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
    os.close(master)
    out = out.decode("utf-8", "replace").replace("\r", "")
    check(f"{case}: first item reached the listener", reached)
    check(f"{case}: status 1", proc.returncode == 1, f"{proc.returncode} {err!r}")
    check(f"{case}: test report header",
          "\n\n== Network test: Long (finished " in out and ", 1 Pass / 3 Stopped) ==\n" in out, out)
    check(f"{case}: first item passed",
          f"\n✔ Pass [TCP] first (127.0.0.1:{listener.port}): Connected, " in out, out)
    check(f"{case}: pings stopped",
          sum(line.startswith("■ Stopped [Ping] 127.0.0.1: ") for line in out.split("\n")) == 3,
          out)
    check(f"{case}: details complete",
          out.count(" — ■ Stopped\n") == 3 and out.endswith("\n"), out[-1500:])

    # The same in JSON: one whole document that says the run was stopped.
    config = program.config("keyboard-json", [lookup.url("/ip")], checks,
                            extra=["cli_output: json"])
    case = "Ctrl+C typed at the terminal, JSON"
    listener.clear()
    master, slave = os.openpty()
    proc = program.start(config, subprocess.PIPE, subprocess.PIPE, terminal=slave)
    os.close(slave)
    reached = listener.reached.wait(120)
    listener.closed.wait(60)
    os.write(master, b"\x03")
    try:
        out, err = proc.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
    os.close(master)
    check(f"{case}: first item reached the listener", reached)
    check(f"{case}: status 1", proc.returncode == 1, f"{proc.returncode} {err!r}")
    try:
        doc = json.loads(out.decode("utf-8"))
    except ValueError as e:
        check(f"{case}: standard output is JSON", False, f"{e} {out[:2000]!r}")
        return
    errors = [e.message for e in SCHEMA.iter_errors(doc)]
    check(f"{case}: valid against the schema", not errors, errors[:10])
    run = doc.get("run") or {}
    check(f"{case}: run stopped", run.get("state") == "stopped"
          and run.get("counts", {}).get("pass") == 1 and run.get("counts", {}).get("stopped") == 3,
          run.get("counts"))
    check(f"{case}: pings stopped with their echoes",
          [i["status"] for i in run.get("items", [])] == ["pass"] + ["stopped"] * 3
          and all(i["record"] is None or i["record"]["stopped"] for i in run["items"][1:]),
          run.get("items"))


# --- Interrupts --------------------------------------------------------------

CLONE_NEWNET = 0x40000000


def sh(command):
    return subprocess.run(command, shell=True, capture_output=True, text=True)


class Namespaces:
    """A client namespace with a link to a sink namespace that drops all."""

    def __init__(self):
        stem = f"vexo-int-{os.getpid()}"
        self.client, self.sink = stem + "-client", stem + "-sink"
        self.made = []

    def build(self):
        for name in (self.client, self.sink):
            r = sh(f"ip netns add {name}")
            if r.returncode != 0:
                return "cannot create a network namespace with `ip netns add` (needs root): " \
                       + r.stdout + r.stderr
            self.made.append(name)
        c, s = self.client, self.sink
        for command in (f"ip -n {c} link set lo up", f"ip -n {s} link set lo up",
                        f"ip -n {c} link add out0 type veth peer name in0 netns {s}",
                        f"ip -n {c} link set out0 up", f"ip -n {s} link set in0 up",
                        f"ip -n {c} address add 10.77.0.1/24 dev out0",
                        f"ip -n {c} neighbour add {DROPPED} lladdr 02:00:0a:4d:00:09 dev out0"
                        " nud permanent"):
            r = sh(command)
            if r.returncode != 0:
                return f"{command}: {r.stdout}{r.stderr}"
        return ""

    def enter_client(self):
        libc = ctypes.CDLL(None, use_errno=True)
        fd = os.open(f"/run/netns/{self.client}", os.O_RDONLY)
        try:
            if libc.setns(fd, CLONE_NEWNET) != 0:
                return os.strerror(ctypes.get_errno())
        finally:
            os.close(fd)
        return ""

    def set_gateway(self, present):
        verb = "replace" if present else "del"
        return sh(f"ip -n {self.client} route {verb} default via {SILENT_GATEWAY} dev out0"
                  ).returncode == 0

    def remove(self):
        for name in reversed(self.made):
            sh(f"ip netns del {name}")


def long_checks(listener, named_pings=False):
    """The first item passes at once; the others cannot finish for minutes.
    Four items share the general pool's four slots, so the first always runs;
    the two traces share the trace pool's one slot, so one of them waits.
    A trace keeps 16 hops in flight, so its 255 silent hops take 16 of its
    400 ms time-outs, and stopping it waits for one of them at most."""
    name = f'name: "{LONG_NAME}", ' if named_pings else ""
    return ([f"{{type: tcp, name: first, host: 127.0.0.1, port: {listener.port}}}"]
            + [f"{{type: ping, {name}host: 127.0.0.1, count: 100000}}"] * 3
            + [f"{{type: tracert, host: {DROPPED}, max_hops: 255, stop_after: 255,"
               f" timeout_ms: 400}}"] * 2)


def expect_stopped_report(case, out, first_passed=True):
    header = ", 1 Pass / 5 Stopped) ==\n" if first_passed else ", 6 Stopped) ==\n"
    check(f"{case}: information report first", out.startswith("[T] "), out)
    check(f"{case}: test report header",
          "\n\n== Network test: Long (finished " in out and header in out, out)
    passes = item_lines(out, "✔")
    stopped = item_lines(out, "■")
    if first_passed:
        check(f"{case}: first item passed",
              len(passes) == 1 and passes[0].startswith("✔ Pass [TCP] first (127.0.0.1:"), passes)
    check(f"{case}: the others stopped",
          len(stopped) == (5 if first_passed else 6)
          and sum(line.startswith("■ Stopped [Ping] ") for line in stopped) == 3
          and sum(line.startswith(f"■ Stopped [Tracert] {DROPPED}: ") for line in stopped) == 2,
          stopped)
    check(f"{case}: details complete",
          "\n-- Details --\n" in out and out.endswith("\n")
          and out.count(" — ■ Stopped\n") == len(stopped), out[-2000:])


def interrupt_cases(program, lookup, listener, namespaces):
    config = program.config("long", [lookup.url("/ip")], long_checks(listener))

    # One interrupt while the items run: the report follows at once.
    for sig in (signal.SIGINT, signal.SIGTERM):
        case = f"{sig.name} while testing"
        listener.clear()
        with tempfile.TemporaryFile() as err_file:
            proc = program.start(config, subprocess.PIPE, err_file)
            reached = listener.reached.wait(60)
            listener.closed.wait(60)  # The first item has ended.
            proc.send_signal(sig)
            sent = time.monotonic()
            out = proc.stdout.read().decode()
            ended = end_within(proc, 60)
            took = time.monotonic() - sent
            err_file.seek(0)
            err = err_file.read()
        check(f"{case}: first item reached the listener", reached)
        check(f"{case}: status 1", ended and proc.returncode == 1, proc.returncode)
        check(f"{case}: report within a second of the signal", took < 1.0, f"{took:.3f} s")
        check(f"{case}: nothing on a redirected standard error", err == b"", err)
        expect_stopped_report(case, out)
        print(f"  {case}: ended {took * 1000:.0f} ms after the signal")

    # Pings and a trace that wait 20 seconds for each echo: the stop a second
    # into them does not wait for any, and the report is whole.
    slow = program.config("slow", [lookup.url("/ip")], [
        f"{{type: tcp, name: first, host: 127.0.0.1, port: {listener.port}}}",
        f"{{type: ping, host: {DROPPED}, count: 4, timeout_ms: 20000}}",
        f"{{type: tracert, host: {DROPPED}, timeout_ms: 20000}}"])
    for sig in (signal.SIGINT, signal.SIGTERM):
        case = f"{sig.name} a second into 20 s echoes"
        listener.clear()
        proc = program.start(slow, subprocess.PIPE, subprocess.DEVNULL)
        reached = listener.reached.wait(60)
        listener.closed.wait(60)
        time.sleep(1)
        proc.send_signal(sig)
        sent = time.monotonic()
        out = proc.stdout.read().decode()
        ended = end_within(proc, 60)
        took = time.monotonic() - sent
        check(f"{case}: first item reached the listener", reached)
        check(f"{case}: status 1", ended and proc.returncode == 1, proc.returncode)
        check(f"{case}: report within half a second of the signal", took < 0.5, f"{took:.3f} s")
        check(f"{case}: both stopped with the echo in flight unanswered",
              f"\n■ Stopped [Ping] {DROPPED}: Stopped (0/1 received)\n" in out
              and f"\n■ Stopped [Tracert] {DROPPED}: Stopped (hop 1)\n" in out, out)
        check(f"{case}: details complete",
              ", 1 Pass / 2 Stopped) ==\n" in out and out.count(" — ■ Stopped\n") == 2
              and out.count("Request timed out.") == 2 and out.endswith("\n"), out[-2000:])
        print(f"  {case}: ended {took * 1000:.0f} ms after the signal")

    # A second interrupt while the report is being written: the report is
    # held up by a full pipe, and the interrupt must not cut it. A third one
    # ends the process even then, so an output nobody reads cannot keep it.
    named = program.config("named", [lookup.url("/ip")], long_checks(listener, True))
    for third in (False, True):
        case = "third interrupt during a stalled report" if third \
            else "second interrupt during the report"
        listener.clear()
        read_end, write_end = pipe_with_size(4096)
        proc = program.start(named, write_end, subprocess.DEVNULL)
        os.close(write_end)
        reached = listener.reached.wait(60)
        listener.closed.wait(60)
        proc.send_signal(signal.SIGINT)
        # The report is one write, several times larger than the pipe: once
        # more than the information report waits in the pipe, the program is
        # stuck in the middle of it.
        stalled = wait_until(lambda: bytes_waiting(read_end) > 1024, 30)
        # A second signal sent before the first was taken would merge with it.
        wait_until(lambda: not signal_pending(proc.pid, signal.SIGINT), 10)
        proc.send_signal(signal.SIGINT)
        # What must not happen here is the process ending: it is given a
        # second to do so, and passes by not taking it.
        held = still_running_after(proc, 1)
        waiting = bytes_waiting(read_end)
        if third:
            proc.send_signal(signal.SIGINT)
            ended = end_within(proc, 5)
            out = read_all(read_end)
        else:
            out = read_all(read_end)
            ended = end_within(proc, 10)
        os.close(read_end)
        check(f"{case}: report stalled on the pipe", reached and stalled)
        check(f"{case}: the process waits for the report", held)
        check(f"{case}: ended by SIGINT", ended and proc.returncode == -signal.SIGINT,
              proc.returncode)
        if third:
            check(f"{case}: report cut where the pipe was full",
                  len(out.encode()) == waiting and "\n-- Details --\n" not in out,
                  f"{len(out.encode())} bytes read, {waiting} were waiting")
        else:
            expect_stopped_report(case, out)
            check(f"{case}: long names whole", out.count(LONG_NAME.strip()) == 6, len(out))

    # Ctrl+C during the public lookup: the lookup ends, the information
    # report says so, and no item runs.
    stall = program.config("stall", [lookup.url("/stall")], long_checks(listener), 120)
    case = "SIGINT during the lookup"
    listener.clear()
    lookup.reset()
    proc = program.start(stall, subprocess.PIPE, subprocess.DEVNULL)
    stalled = lookup.stalled.wait(60)
    proc.send_signal(signal.SIGINT)
    sent = time.monotonic()
    out = proc.stdout.read().decode()
    ended = end_within(proc, 60)
    took = time.monotonic() - sent
    check(f"{case}: lookup reached the service", stalled)
    check(f"{case}: status 1", ended and proc.returncode == 1, proc.returncode)
    check(f"{case}: reports within a second of the signal", took < 1.0, f"{took:.3f} s")
    check(f"{case}: lookup stopped", "\nPublic IP: Unavailable (Stopped)\n" in out, out)
    check(f"{case}: no item ran", not listener.reached.is_set())
    expect_stopped_report(case, out, first_passed=False)

    # During the collection, which waits three seconds for a gateway that
    # never answers ARP: one interrupt lets it finish and skips the lookup;
    # a second one ends the process at once. Standard error is a terminal
    # here, so the progress line tells when the collection has begun.
    if not namespaces.set_gateway(True):
        check("collection: default route through a silent gateway", False)
        return
    try:
        for twice in (False, True):
            case = "two SIGINTs during the collection" if twice \
                else "SIGINT during the collection"
            listener.clear()
            lookup.reset()
            term = PtyReader()
            proc = program.start(config, subprocess.PIPE, term.slave)
            term.close_slave()
            collecting = term.wait_for("Collecting network information…")
            proc.send_signal(signal.SIGINT)
            if twice:
                wait_until(lambda: not signal_pending(proc.pid, signal.SIGINT), 10)
                proc.send_signal(signal.SIGINT)
                sent = time.monotonic()
            out = proc.stdout.read().decode()
            ended = end_within(proc, 60)
            err = term.finish()
            check(f"{case}: progress showed the collection", collecting, repr(err))
            if twice:
                took = time.monotonic() - sent
                check(f"{case}: ended by SIGINT", ended and proc.returncode == -signal.SIGINT,
                      proc.returncode)
                check(f"{case}: at once", took < 1.0, f"{took:.3f} s")
                check(f"{case}: nothing printed", out == "", out)
            else:
                check(f"{case}: status 1", ended and proc.returncode == 1, proc.returncode)
                check(f"{case}: lookup never asked", not lookup.asked.is_set())
                check(f"{case}: lookup stopped", "\nPublic IP: Unavailable (Stopped)\n" in out,
                      out)
                check(f"{case}: Internet adapter found", "\n★ out0 (Internet)\n" in out, out)
                expect_stopped_report(case, out, first_passed=False)
                check(f"{case}: progress cleared", err.endswith(CLEAR), repr(err[-80:]))
    finally:
        namespaces.set_gateway(False)


def main():
    modes = ("progress", "keyboard", "interrupt")
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in modes:
        print(__doc__)
        return 2
    mode, binary = sys.argv[1], os.path.abspath(sys.argv[2])
    runner = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    work = tempfile.mkdtemp(prefix="vexo-interrupt-")
    namespaces = Namespaces()
    try:
        if mode == "interrupt":
            problem = namespaces.build() or namespaces.enter_client()
            if problem:
                print(f"SKIP: {problem}")
                return SKIP
        program = Program(binary, work, runner)
        lookup = LookupServer()
        listener = Listener()
        if mode == "progress":
            progress_cases(program, lookup, listener)
        elif mode == "keyboard":
            keyboard_cases(program, lookup, listener)
        else:
            interrupt_cases(program, lookup, listener, namespaces)
            lookup.release.set()
    finally:
        namespaces.remove()
        shutil.rmtree(work, ignore_errors=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
