#!/usr/bin/env python3
"""A raw-socket client of the search server, written from the wire protocol alone.

Usage: search_client.py PORT CASE...

Each case opens its own TCP connection to 127.0.0.1:PORT, sends its bytes and reports one line:
"<case> closed" when the server closed the connection without sending a byte, "<case> answered
<n>" when it sent n bytes before closing, and "<case> open" when the connection was still open
after the wait. Cases:

  get_index_config   a GET of /index_config
  http10             a POST of /index_config in HTTP/1.0
  index_data_first   a POST of /index_data before any configuration
  unknown_uri        a POST of an URI the server does not serve
  mid_line           half a request line, then the client closes its sending side
  random:SEED        64 bytes from a seeded generator, then the client closes its sending side
"""
import random
import socket
import sys

WAIT_SECONDS = 20

REQUESTS = {
    "get_index_config": b"GET /index_config HTTP/1.1\r\nHost: server\r\n\r\n",
    "http10": b"POST /index_config HTTP/1.0\r\nContent-Length: 0\r\n\r\n",
    "index_data_first": b"POST /index_data HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    "unknown_uri": b"POST /search HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
}


def payload(case):
    """The bytes of a case, and whether the client closes its sending side after them."""
    if case in REQUESTS:
        return REQUESTS[case], False
    if case == "mid_line":
        return b"POST /index_con", True
    if case.startswith("random:"):
        generator = random.Random(int(case.split(":", 1)[1]))
        return bytes(generator.randrange(256) for _ in range(64)), True
    raise SystemExit("unknown case " + case)


def run(port, case):
    data, half_close = payload(case)
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as connection:
        connection.sendall(data)
        if half_close:
            connection.shutdown(socket.SHUT_WR)
        received = 0
        try:
            while True:
                block = connection.recv(4096)
                if not block:
                    break
                received += len(block)
        except socket.timeout:
            return "open"
        except ConnectionResetError:
            pass
    return "closed" if received == 0 else "answered %d" % received


def main():
    port = int(sys.argv[1])
    for case in sys.argv[2:]:
        print(case, run(port, case), flush=True)


if __name__ == "__main__":
    main()
