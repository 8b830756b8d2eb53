#!/usr/bin/env python3
"""RTP packets (RFC 3550 fixed header) made with struct, and a multicast receiver, for checking
the client's multicast reception against code that shares nothing with it.

rtp.py packets FIELDS...: one line of hex per FIELDS "MARKER:TYPE:SEQ:SSRC:CC:PAYLOAD[:LENGTH]":
version 2, the marker bit, the payload type, the sequence number, time stamp 0, the SSRC, CC
CSRC entries (1, 2, ...), then PAYLOAD ("*N" for N bytes counting 0, 1, 2, ...; else the text);
LENGTH cuts the datagram to that many bytes.

rtp.py receive GROUP PORT COUNT: joins the group, prints "ready", then reassembles the payloads
of the first SSRC between marker bits (the packets before the first marker are skipped) in
sequence-number order, and prints "image N MD5" for each of COUNT images; "timeout" when the
packets stop for 10 seconds.
"""
import hashlib
import socket
import struct
import sys


def packet(text):
    fields = text.split(":")
    marker, payload_type, seq, ssrc, cc = (int(f) for f in fields[:5])
    text = fields[5] if len(fields) > 5 else ""
    if text.startswith("*"):
        payload = bytes(i % 256 for i in range(int(text[1:])))
    else:
        payload = text.encode()
    data = struct.pack("!BBHII", 0x80 | cc, (marker << 7) | payload_type, seq, 0, ssrc)
    data += b"".join(struct.pack("!I", i + 1) for i in range(cc)) + payload
    if len(fields) > 6:
        data = data[: int(fields[6])]
    return data


def receive(group, port, count):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    sock.bind(("", port))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    struct.pack("!4s4s", socket.inet_aton(group), socket.inet_aton("0.0.0.0")))
    sock.settimeout(10)
    print("ready", flush=True)
    synchronised = False
    fragments = {}
    ssrc = None
    delivered = 0
    while delivered < count:
        try:
            data = sock.recv(65535)
        except socket.timeout:
            print("timeout", flush=True)
            return
        first, second, seq, _, source = struct.unpack("!BBHII", data[:12])
        if ssrc is None:
            ssrc = source
        if source != ssrc:
            continue
        marker = second & 0x80
        if not synchronised:
            synchronised = bool(marker)
            base = seq + 1
            continue
        # Numbers relative to the frame's first one, across the 16-bit wrap.
        fragments[(seq - base) % 65536] = data[12 + 4 * (first & 0x0F):]
        if marker:
            image = b"".join(fragments[i] for i in sorted(fragments))
            if sorted(fragments) != list(range(len(fragments))):
                print("incomplete", flush=True)
            delivered += 1
            print("image %d %s" % (delivered, hashlib.md5(image).hexdigest()), flush=True)
            fragments = {}
            base = (seq + 1) % 65536


def main():
    if sys.argv[1] == "packets":
        for text in sys.argv[2:]:
            print(packet(text).hex())
    elif sys.argv[1] == "receive":
        receive(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))


if __name__ == "__main__":
    main()
