#!/usr/bin/env python3
"""A scripted IPv4 path behind a TUN device, for route traces that stay on
this machine. Run it inside a network namespace of the test's own:

    hop_network.py DEVICE DESTINATION --hops N [--delay-ms MS] [--jitter-ms MS]
                   [--silent-hops T,T,...] [--silent-from T] [--redirect]
                   [--log FILE]
    hop_network.py DEVICE DESTINATION --silent

It makes DEVICE with the address 10.77.0.1/24 and the default route through
it, prints "ready" and then answers ICMP echo requests to DESTINATION as a
path of N hops would: a request with time to live t < N gets "time to live
exceeded" from 10.78.0.t, one with t >= N the destination's echo reply, each
after the given delay; with --jitter-ms, each answer comes up to that much
later, by a fixed spread over the times to live, so that answers pass one
another. With --redirect, every request that gets an answer first gets a
redirect report from the same sender, after half the delay. Requests
whose time to live is listed in
--silent-hops, or is at least --silent-from, get no answer (silent routers,
or a path that goes silent there, destination included). With --silent
nothing ever answers. Requests to any other address are dropped. With
--log, every echo request to DESTINATION adds "request T" (its time to live)
to FILE as it arrives, and every answer "answer T" as it goes out, so a test
can tell in which order requests and answers met. Runs until it is killed.
"""
import argparse
import fcntl
import heapq
import ipaddress
import os
import select
import struct
import subprocess
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000
ICMP = 1
ECHO_REPLY, REDIRECT, ECHO_REQUEST, TIME_EXCEEDED = 0, 5, 8, 11
REDIRECT_HOST = 1


def checksum(data: bytes) -> int:
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack(f"!{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def ip_packet(source: bytes, destination: bytes, payload: bytes) -> bytes:
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), 0, 0, 64, ICMP, 0,
                         source, destination)
    header = header[:10] + struct.pack("!H", checksum(header)) + header[12:]
    return header + payload


def icmp_message(kind: int, rest: bytes, code: int = 0) -> bytes:
    message = struct.pack("!BBH", kind, code, 0) + rest
    return message[:2] + struct.pack("!H", checksum(message)) + message[4:]


def echo_request_ttl(packet: bytes, destination: bytes) -> int | None:
    """The time to live of an echo request to the destination, or None."""
    if len(packet) < 28 or packet[0] >> 4 != 4 or packet[9] != ICMP:
        return None
    header_length = (packet[0] & 0x0F) * 4
    icmp = packet[header_length:]
    if packet[16:20] != destination or len(icmp) < 8 or icmp[0] != ECHO_REQUEST:
        return None
    return packet[8]


def answer(packet: bytes, destination: bytes, hops: int,
           silent: set[int] = frozenset(), silent_from: int = 256) -> bytes | None:
    """The reply the scripted path gives to one packet, or None."""
    if len(packet) < 28 or packet[0] >> 4 != 4 or packet[9] != ICMP:
        return None
    header_length = (packet[0] & 0x0F) * 4
    ttl, source, target = packet[8], packet[12:16], packet[16:20]
    icmp = packet[header_length:]
    if target != destination or len(icmp) < 8 or icmp[0] != ECHO_REQUEST:
        return None
    if ttl in silent or ttl >= silent_from:
        return None
    if ttl >= hops:
        return ip_packet(destination, source, icmp_message(ECHO_REPLY, icmp[4:]))
    router = ipaddress.IPv4Address(f"10.78.0.{ttl}").packed
    quoted = packet[:header_length + 8]
    return ip_packet(router, source, icmp_message(TIME_EXCEEDED, b"\0\0\0\0" + quoted))


def redirect(packet: bytes, reply: bytes) -> bytes:
    """A redirect to a gateway next to the sender, from whoever sent the
    reply, quoting the request."""
    header_length = (packet[0] & 0x0F) * 4
    sender, source = reply[12:16], packet[12:16]
    gateway = ipaddress.IPv4Address("10.77.0.3").packed
    return ip_packet(sender, source,
                     icmp_message(REDIRECT, gateway + packet[:header_length + 8], REDIRECT_HOST))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("device")
    parser.add_argument("destination")
    parser.add_argument("--hops", type=int, default=30)
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--jitter-ms", type=int, default=0,
                        help="answers up to this much later, spread over the times to live")
    parser.add_argument("--redirect", action="store_true",
                        help="a redirect report ahead of every answer")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--silent-hops", default="",
                        help="comma-separated times to live that get no answer")
    parser.add_argument("--silent-from", type=int, default=256,
                        help="no answer for this time to live or more")
    parser.add_argument("--log", help="file that records requests and answers in order")
    args = parser.parse_args()
    silent_hops = {int(t) for t in args.silent_hops.split(",") if t}
    if not 1 <= args.hops <= 255:
        parser.error("--hops lies in 1 to 255")

    tun = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(tun, TUNSETIFF, struct.pack("16sH", args.device.encode(), IFF_TUN | IFF_NO_PI))
    for command in (["ip", "address", "add", "10.77.0.1/24", "dev", args.device],
                    ["ip", "link", "set", args.device, "up"],
                    ["ip", "route", "add", "default", "dev", args.device]):
        subprocess.run(command, check=True)
    print("ready", flush=True)

    destination = ipaddress.IPv4Address(args.destination).packed
    log = open(args.log, "w", buffering=1) if args.log else None
    due: list[tuple[float, int, int, bytes]] = []
    order = 0
    while True:
        timeout = max(0.0, due[0][0] - time.monotonic()) if due else None
        readable, _, _ = select.select([tun], [], [], timeout)
        if readable:
            packet = os.read(tun, 65535)
            ttl = echo_request_ttl(packet, destination)
            if log and ttl is not None:
                log.write(f"request {ttl}\n")
            reply = None if args.silent else answer(packet, destination, args.hops,
                                                      silent_hops, args.silent_from)
            if reply is not None:
                now = time.monotonic()
                delay = args.delay_ms + (ttl * 17) % (args.jitter_ms + 1)
                if args.redirect:
                    order += 1
                    heapq.heappush(due, (now + delay / 2000, order, None,
                                         redirect(packet, reply)))
                order += 1
                heapq.heappush(due, (now + delay / 1000, order, ttl, reply))
        while due and due[0][0] <= time.monotonic():
            _, _, ttl, reply = heapq.heappop(due)
            os.write(tun, reply)
            if log and ttl is not None:
                log.write(f"answer {ttl}\n")


if __name__ == "__main__":
    sys.exit(main())
