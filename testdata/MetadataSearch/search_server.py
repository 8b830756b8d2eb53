#!/usr/bin/env python3
"""A raw-socket search server for the client toolkits, written from the wire protocol alone.

Usage: search_server.py assistant REPLY...

Listens on a free loopback port and prints "port N", then serves one connection after another,
printing one line per request it reads and answering each with the next REPLY; once the replies
are used up it closes the connection and ends. Requests whose bytes differ from the protocol
print "mismatch ..." instead.

assistant: a configuration request prints "config DEVICE TRACKED PROPERTY BODY", a process
request "process BODY". REPLY is "ok" (200: no headers for a configuration, else the protocol's
headers and no body), "ok:TEXT" (200 with TEXT as the body), "fail" (501 with an empty text) or
"fail:TEXT" (501 with TEXT).
"""
import socket
import sys

import search_client

WAIT_SECONDS = search_client.WAIT_SECONDS
CONTENT_TYPE = b"application/octet-stream"


class Reader(search_client.Reader):
    """Reads a connection's bytes exactly as they come, and request heads."""

    def head(self):
        """The request line and the header fields in their order, as (name, value) pairs."""
        request = self.line()
        fields = []
        while True:
            line = self.line()
            if not line:
                return request, fields
            name, _, value = line.partition(b":")
            fields.append((name, value.strip()))


def mismatch(*what):
    print("mismatch", *(repr(each) for each in what), flush=True)


def answer(connection, reply, configuration):
    status, _, text = reply.partition(":")
    body = text.encode("utf-8")
    line = b"HTTP/1.1 200 OK\r\n" if status == "ok" else b"HTTP/1.1 501 Not Implemented\r\n"
    if status == "ok" and configuration:
        connection.sendall(line + b"\r\n")
        return
    length = b"Content-Length: %d\r\n" % len(body) if body else b""
    connection.sendall(line + length + b"Content-Type: " + CONTENT_TYPE + b"\r\n\r\n" + body)


def assistant_request(reader):
    """Reads one request; prints it and says whether it was the configuration."""
    request, fields = reader.head()
    names = [name for name, _ in fields]
    values = dict(fields)
    length = int(values.get(b"Content-Length", b"0"))
    body = reader.take(length).decode("utf-8")
    if values.get(b"Content-Type") != CONTENT_TYPE:
        mismatch("content type", fields)
    if request == b"POST /assistant_config HTTP/1.1":
        if names != [b"DeviceId", b"ObjectsTracked", b"PropertyName", b"Content-Type", b"Content-Length"]:
            mismatch("config fields", names)
        print("config", values[b"DeviceId"].decode(), values[b"ObjectsTracked"].decode(),
              values[b"PropertyName"].decode(), body, flush=True)
        return True
    if request == b"POST /assistant_process HTTP/1.1":
        if names != [b"Content-Type", b"Content-Length"]:
            mismatch("process fields", names)
        print("process", body, flush=True)
        return False
    mismatch("request", request)
    return False


def serve(listener, replies):
    while replies:
        connection, _ = listener.accept()
        with connection:
            connection.settimeout(WAIT_SECONDS)
            reader = Reader(connection)
            try:
                while replies:
                    configuration = assistant_request(reader)
                    answer(connection, replies.pop(0), configuration)
            except EOFError:
                print("client closed", flush=True)


def main():
    if len(sys.argv) < 2 or sys.argv[1] != "assistant":
        raise SystemExit(__doc__)
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        listener.settimeout(WAIT_SECONDS)
        print("port", listener.getsockname()[1], flush=True)
        serve(listener, sys.argv[2:])


if __name__ == "__main__":
    main()
