#!/usr/bin/env python3
"""Loopback HTTPS stand-ins for a public address lookup service.

    lookup_server.py WORKDIR [ADDRESS]

Makes two throwaway certificate authorities and a set of server
certificates with the openssl command-line tool in WORKDIR, then serves
each certificate on its own port of 127.0.0.1. Every server answers any
GET with ADDRESS as the body. One certificate authority,
WORKDIR/trusted-ca.pem, is meant to be trusted by the test that starts
this; the other never is.

Prints one line and then serves until standard input closes:

    VEXO_TLS_PORTS=name:port,... VEXO_TLS_CONTROL=port

The control port speaks plain HTTP: GET /requests answers "name count"
lines, the number of requests each server has read so far, so a test can
tell that a refused server never got one.
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading

WORKDIR = sys.argv[1]
os.makedirs(WORKDIR, exist_ok=True)
ADDRESS = sys.argv[2] if len(sys.argv) > 2 else "203.0.113.66"

# Which authority signs each certificate, the names it is for, and whether
# its validity lies in the past.
CERTIFICATES = {
    "good": ("trusted", "IP:127.0.0.1", False),
    "hostname": ("trusted", "DNS:localhost", False),
    "selfsigned": (None, "IP:127.0.0.1", False),
    "untrusted": ("untrusted", "IP:127.0.0.1", False),
    "untrusted-hostname": ("untrusted", "DNS:localhost", False),
    "othername": ("trusted", "DNS:vexo-other.test,IP:127.0.0.2", False),
    "expired": ("trusted", "IP:127.0.0.1", True),
}

SERVER_EXTENSIONS = """\
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = {names}
"""

# "openssl ca" is the only tool of OpenSSL 3.0 that takes validity dates in
# the past; it needs a small database of its own.
CA_CONFIG = """\
[ca]
default_ca = test_ca
[test_ca]
database = {dir}/index.txt
new_certs_dir = {dir}
serial = {dir}/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
"""


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def path(name):
    return os.path.join(WORKDIR, name)


def make_authority(name):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30",
            "-subj", f"/CN=Vexo test authority {name}",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", path(f"{name}-ca.key"), "-out", path(f"{name}-ca.pem"))


def make_certificate(name, authority, names, expired):
    key, cert = path(f"{name}.key"), path(f"{name}.pem")
    extensions = path(f"{name}.ext")
    with open(extensions, "w") as f:
        f.write(SERVER_EXTENSIONS.format(names=names))
    subject = f"/CN=vexo-test-{name}"
    if authority is None:
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "30",
                "-subj", subject, "-addext", f"subjectAltName={names}",
                "-keyout", key, "-out", cert)
        return
    request = path(f"{name}.csr")
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
            "-keyout", key, "-out", request)
    ca_key, ca_cert = path(f"{authority}-ca.key"), path(f"{authority}-ca.pem")
    if not expired:
        openssl("x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key,
                "-CAcreateserial", "-days", "30", "-sha256",
                "-extfile", extensions, "-extensions", "server", "-out", cert)
        return
    database = path(f"{name}-db")
    os.makedirs(database)
    open(os.path.join(database, "index.txt"), "w").close()
    with open(os.path.join(database, "serial"), "w") as f:
        f.write("1000\n")
    config = os.path.join(database, "ca.cnf")
    with open(config, "w") as f:
        f.write(CA_CONFIG.format(dir=database))
    openssl("ca", "-batch", "-config", config, "-in", request, "-cert", ca_cert,
            "-keyfile", ca_key, "-startdate", "20200101000000Z",
            "-enddate", "20210101000000Z", "-extfile", extensions,
            "-extensions", "server", "-notext", "-out", cert)


class Counts:
    def __init__(self):
        self.lock = threading.Lock()
        self.seen = {name: 0 for name in CERTIFICATES}

    def add(self, name):
        with self.lock:
            self.seen[name] += 1

    def text(self):
        with self.lock:
            return "".join(f"{name} {count}\n" for name, count in self.seen.items())


COUNTS = Counts()


def lookup_handler(name):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            COUNTS.add(name)
            body = (ADDRESS + "\n").encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    return Handler


class ControlHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = COUNTS.text().encode() if self.path == "/requests" else b""
        self.send_response(200 if self.path == "/requests" else 404)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class TlsServer(http.server.ThreadingHTTPServer):
    """Does the handshake in the connection's own thread, so a client that
    refuses the certificate cannot hold up the others."""

    daemon_threads = True

    def __init__(self, name):
        super().__init__(("127.0.0.1", 0), lookup_handler(name))
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(path(f"{name}.pem"), path(f"{name}.key"))

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    make_authority("trusted")
    make_authority("untrusted")
    for name, (authority, names, expired) in CERTIFICATES.items():
        make_certificate(name, authority, names, expired)

    ports = []
    for name in CERTIFICATES:
        server = TlsServer(name)
        serve(server)
        ports.append(f"{name}:{server.server_address[1]}")
    control = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ControlHandler)
    control.daemon_threads = True
    serve(control)

    print(f"VEXO_TLS_PORTS={','.join(ports)}",
          f"VEXO_TLS_CONTROL={control.server_address[1]}", flush=True)
    # The test's end closes the pipe; that is the sign to stop.
    sys.stdin.read()


if __name__ == "__main__":
    main()
