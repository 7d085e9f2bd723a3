#!/usr/bin/env python3
"""A loopback stand-in for a public address lookup service.

Answers GET /ip with a fixed address and keeps a second port bound but not
listening, so that connections to it are refused. Prints both ports on one
line, then serves until it is killed.
"""
import http.server
import socket
import sys

ADDRESS = sys.argv[1] if len(sys.argv) > 1 else "203.0.113.7"


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = (ADDRESS + "\n").encode() if self.path == "/ip" else b"not found\n"
        self.send_response(200 if self.path == "/ip" else 404)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


# Many items connect at once; a short listen queue would drop their SYNs.
http.server.ThreadingHTTPServer.request_queue_size = 128
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
closed = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
closed.bind(("127.0.0.1", 0))
print(server.server_address[1], closed.getsockname()[1], flush=True)
server.serve_forever()
