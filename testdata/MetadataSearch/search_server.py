#!/usr/bin/env python3
"""A raw-socket search server for the client toolkits, written from the wire protocol alone.

Usage: search_server.py assistant|index REPLY...

Listens on a free loopback port and prints "port N", then serves one connection after another,
printing one line per request it reads and answering each with the next REPLY; once the replies
are used up it closes the connection and ends. Requests whose bytes differ from the protocol
print "mismatch ..." instead.

assistant: a configuration request prints "config DEVICE TRACKED PROPERTY BODY", a process
request "process BODY". REPLY is "ok" (200: no headers for a configuration, else the protocol's
headers and no body), "ok:TEXT" (200 with TEXT as the body), "fail" (501 with an empty text) or
"fail:TEXT" (501 with TEXT).

index: each connection takes one REPLY. The configuration request prints "config DEVICE
TRACKED" and "declare NAME XML" per declaration in the order sent; REPLY "ok" answers 200,
"hold" answers 200 and reads nothing more until a line arrives on standard input, "fail:TEXT"
answers 501 with TEXT. After a 200 the data request prints "data", each record "record KIND
NAME=TYPE:VALUE... | BODY" (doubles as CLASS,EXPONENT,MANTISSA; BODY "BEGIN END NAME size=N"
for search data, "size=N" and for an event the text that ends its data), and the last chunk "end". Then "client
closed" once the client has closed.
"""
import socket
import struct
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


INDEX_CONFIG_FIELDS = [b"DeviceId", b"ObjectsTracked", b"Transfer-Encoding", b"Content-Type"]
INDEX_DATA_HEAD = (b"POST /index_data HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
                   b"Content-Type: application/octet-stream\r\n\r\n")
PROPERTY_TYPES = {0: "bool", 1: "bytes", 2: "double", 3: "int32", 4: "int64", 5: "string", 6: "time"}


def property_value(kind, data, at):
    """The text of one property value and the offset after it."""
    if kind == 0:
        return str(data[at]), at + 1
    if kind in (1, 5):
        (length,) = struct.unpack_from(">I", data, at)
        value = data[at + 4:at + 4 + length]
        return (value.decode("utf-8") if kind == 5 else value.hex()), at + 4 + length
    if kind == 2:
        value_class, exponent, mantissa = struct.unpack_from(">Biq", data, at)
        return "%d,%d,%d" % (value_class, exponent, mantissa), at + 13
    if kind == 3:
        return str(struct.unpack_from(">i", data, at)[0]), at + 4
    if kind in (4, 6):
        return str(struct.unpack_from(">q", data, at)[0]), at + 8
    raise ValueError("property type %d" % kind)


def index_record(data):
    """One toolkit data record as "record KIND NAME=TYPE:VALUE... | BODY"."""
    kind, count = struct.unpack_from(">BH", data, 0)
    at = 3
    properties = []
    for _ in range(count):
        value_kind, length = struct.unpack_from(">BH", data, at)
        name = data[at + 3:at + 3 + length].decode("utf-8")
        value, at = property_value(value_kind, data, at + 3 + length)
        properties.append("%s=%s:%s" % (name, PROPERTY_TYPES[value_kind], value))
    body = ""
    if kind == 2:
        begin, end, name_length = struct.unpack_from(">qqI", data, at)
        at += 20
        body = "%d %d %s " % (begin, end, data[at:at + name_length].decode("utf-8"))
        at += name_length
    (size,) = struct.unpack_from(">Q", data, at)
    payload = data[at + 8:at + 8 + size]
    at += 8 + size
    body += "size=%d" % size
    if kind == 1:
        # An event's data is its metadata packet; the text ends it.
        body += " " + payload.split(b"\0")[-1].decode("utf-8")
    if at != len(data):
        return "mismatch record of %d bytes, %d read" % (len(data), at)
    return " ".join(["record", str(kind)] + properties + ["|", body])


def index_connection(connection, reader, reply, hold):
    request, fields = reader.head()
    if request != b"POST /index_config HTTP/1.1":
        mismatch("request", request)
    if [name for name, _ in fields] != INDEX_CONFIG_FIELDS:
        mismatch("config fields", fields)
    values = dict(fields)
    if values.get(b"Transfer-Encoding") != b"chunked" or values.get(b"Content-Type") != CONTENT_TYPE:
        mismatch("config values", fields)
    print("config", values[b"DeviceId"].decode(), values[b"ObjectsTracked"].decode(), flush=True)
    while True:
        name = reader.chunk()
        if name is None:
            break
        xml = reader.chunk()
        print("declare", name.decode("utf-8"), xml.decode("utf-8") if xml is not None else "(last chunk)",
              flush=True)
    status, _, text = reply.partition(":")
    if status != "ok":
        body = text.encode("utf-8")
        connection.sendall(b"HTTP/1.1 501 Not Implemented\r\n" +
                           (b"Content-Length: %d\r\n" % len(body) if body else b"") + b"\r\n" + body)
        return
    connection.sendall(b"HTTP/1.1 200 OK\r\n\r\n")
    if hold:
        # Reads no more until told on standard input, so the client's sender blocks.
        print("holding", flush=True)
        sys.stdin.readline()
    head = reader.take(len(INDEX_DATA_HEAD))
    if head != INDEX_DATA_HEAD:
        mismatch("data head", head)
    print("data", flush=True)
    while True:
        data = reader.chunk()
        if data is None:
            print("end", flush=True)
            break
        print(index_record(data), flush=True)


def serve_index(listener, replies):
    for reply in replies:
        connection, _ = listener.accept()
        with connection:
            connection.settimeout(WAIT_SECONDS)
            reader = Reader(connection)
            try:
                index_connection(connection, reader, "ok" if reply == "hold" else reply, reply == "hold")
                while connection.recv(65536):
                    print("mismatch bytes after the data request", flush=True)
            except EOFError as error:
                print("mismatch", error, flush=True)
            print("client closed", flush=True)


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
    if len(sys.argv) < 2 or sys.argv[1] not in ("assistant", "index"):
        raise SystemExit(__doc__)
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        listener.settimeout(WAIT_SECONDS)
        print("port", listener.getsockname()[1], flush=True)
        (serve if sys.argv[1] == "assistant" else serve_index)(listener, sys.argv[2:])


if __name__ == "__main__":
    main()
