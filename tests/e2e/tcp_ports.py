#!/usr/bin/env python3
"""Loopback ports for the window's tests, printed on one line:

    OPEN HANGING CLOSED

OPEN accepts connections; HANGING is a listener whose queue is full, so a
new connection waits for an answer that never comes; CLOSED refuses. They
stay until standard input closes.
"""
import socket
import sys

opened = socket.socket()
opened.bind(("127.0.0.1", 0))
opened.listen(16)

hanging = socket.socket()
hanging.bind(("127.0.0.1", 0))
hanging.listen(0)
# Fill the queue: once a connection no longer completes, the next ones wait.
held = []
for _ in range(64):
    client = socket.socket()
    client.settimeout(0.3)
    try:
        client.connect(hanging.getsockname())
    except OSError:
        client.close()
        break
    held.append(client)

closed = socket.socket()
closed.bind(("127.0.0.1", 0))
closed_port = closed.getsockname()[1]
closed.close()

print(opened.getsockname()[1], hanging.getsockname()[1], closed_port, flush=True)
sys.stdin.read()
