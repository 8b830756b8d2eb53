#!/usr/bin/env python3
"""A client of the database's socket road written with python's socket, ssl and struct and the
independent codecs of testdata/Database/Protocol, to check what the server answers.

  dbclient.py conversation PORT [CA]   one conversation; prints each response decoded, one line
                                       each, every field of it
  dbclient.py tls PORT CA VERSION      a TLS handshake of VERSION (1.1, 1.2, 1.3) only; prints
                                       "handshake" and the version, or "refused"
  dbclient.py crowd PORT CA N M        N TLS clients authenticate, one more is closed at once,
                                       then each of the N sends M version requests at once;
                                       prints "refused" and "answered N*M"

With CA the connection is TLS 1.2 to a server whose certificate that CA signed. The credential
"right" is the one the test's verifier takes.
"""
import os
import socket
import ssl
import struct
import sys
import threading
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Protocol"))
import requestfmt  # noqa: E402
import responsefmt  # noqa: E402
from requestfmt import fixed_request  # noqa: E402


class SocketReader:
    """The codec's reader over a socket: take(n) waits for exactly n bytes."""

    def __init__(self, sock):
        self.sock = sock

    def take(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise EOFError("closed after %d of %d bytes" % (len(data), n))
            data += part
        return data

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))


def connect(port, ca=None, version=ssl.TLSVersion.TLSv1_2):
    sock = socket.create_connection(("127.0.0.1", port), timeout=20)
    if ca is None:
        return sock
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.load_verify_locations(ca)
    context.check_hostname = True
    # The client offers the old versions too, so that a refusal is the server's.
    context.set_ciphers("DEFAULT:@SECLEVEL=0")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        context.minimum_version = version
        context.maximum_version = version
    return context.wrap_socket(sock, server_hostname="localhost")


def info(ident, value=0, text=b""):
    return fixed_request(ident, [value, 0], [text])


def authenticate(method, credential):
    return info(117, method, credential)


def open_table(name):
    return fixed_request(13, [0, 0, 0, 0, 0, 0, 0], [name, b"", b"", b"", b""])


def open_cursor(table, mode):
    return fixed_request(32, [table, mode, 0], [b""])


def cursor_info(ident, cursor, text=b"", value=0):
    return fixed_request(ident, [value, cursor, 0], [text])


def ask(sock, request):
    sock.sendall(request)
    return responsefmt.decode(SocketReader(sock))


def conversation(port, ca):
    sock = connect(port, ca)
    sub1 = requestfmt.record(1000, 1500, 3, b"first")
    sub2 = requestfmt.record(1500, 2000, 4, b"")
    steps = [
        fixed_request(0, [], []),
        info(103),
        authenticate(1, b"right"),
        open_table(b"Cam"),
        open_cursor(0, 4),
        cursor_info(38, 0, b"Video"),
        requestfmt.add_records(0, [0], [requestfmt.record(1000, 2000, 9, subs=(sub1, sub2), size=256)]),
        open_cursor(0, 2),
        fixed_request(40, [1, 7], []),
        requestfmt.get_records(1, [7, 7]),
        info(4),
        cursor_info(37, 9, b"Video"),
        fixed_request(14, [0], []),
        fixed_request(14, [42], []),
    ]
    for step in steps:
        print(ask(sock, step))
    sock.close()


def tls(port, ca, version):
    versions = {"1.1": ssl.TLSVersion.TLSv1_1, "1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}
    try:
        sock = connect(port, ca, versions[version])
    except (ssl.SSLError, ConnectionError, OSError):
        print("refused")
        return
    print("handshake", sock.version())
    print(ask(sock, fixed_request(0, [], [])))
    sock.close()


def crowd(port, ca, count, requests):
    clients = []
    for _ in range(count):
        sock = connect(port, ca)
        if ask(sock, authenticate(1, b"right")) != "success 1":
            sys.exit("authentication failed")
        clients.append(sock)
    # The one over the limit is closed as it arrives, before a byte is answered.
    try:
        extra = connect(port, ca)
        extra.sendall(fixed_request(0, [], []))
        print("answered" if extra.recv(8) else "refused")
    except (ssl.SSLError, ConnectionError, OSError):
        print("refused")
    answered = [0]
    lock = threading.Lock()

    def run(sock):
        for _ in range(requests):
            if ask(sock, fixed_request(0, [], [])) == "version 114 135":
                with lock:
                    answered[0] += 1
        sock.close()

    threads = [threading.Thread(target=run, args=(sock,)) for sock in clients]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print("answered", answered[0])


def main():
    command, port = sys.argv[1], int(sys.argv[2])
    if command == "conversation":
        conversation(port, sys.argv[3] if len(sys.argv) > 3 else None)
    elif command == "tls":
        tls(port, sys.argv[3], sys.argv[4])
    elif command == "crowd":
        crowd(port, sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
