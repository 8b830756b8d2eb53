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
  query:NAME         a configuration request of the query protocol that fails check NAME (see
                     QUERY_FAILURES)

and conversations of the query protocol for device "cam" and property "p" of engine "e1", which
print what they read and "mismatch ..." where the server's bytes differ from the protocol:

  query_search       configures, updates, runs the search [0, 100000) and prints each record
                     as "record BEGIN END TRIGGER DATASIZE", then stops after the stream
  query_stop         starts the same search, stops it after the first record and prints
                     "stopped after N records"
  query_unknown      configures engine "nope" and prints "501 TEXT" from a well-formed answer

and of the index protocol:

  index:NAME         a configuration request, and what follows it, that fails check NAME (see
                     INDEX_FAILURES)
  index_search       declares "b" and "a" of engine "e1", checks the answer byte for byte, sends one
                     data request of two search records with the 32-bit integer property "level"
                     (begin 10 level 1, begin 20 level 2) and closes

and of the assistant protocol, for device "cam" and property "p" of engine "e1", each printing
one line per answer: "200 BODY" or "501 BODY" from an answer whose framing matches the
protocol (else "mismatch ..."), and "silent" when the server sent nothing more within a wait:

  assistant_session  configures, then sends ASSISTANT_REQUESTS one by one
  assistant_failing  configures an assistant whose plug-in refuses every request, sends "<q/>"
                     and then an erase
  assistant:NAME     a configuration request that is answered 501 (see ASSISTANT_FAILURES),
                     then a process request that goes unread
  assistant_end:NAME a configuration, then a request that ends the connection unanswered (see
                     ASSISTANT_ENDINGS); prints "closed" once the server has closed
"""
import random
import socket
import struct
import sys

WAIT_SECONDS = 20

REQUESTS = {
    "get_index_config": b"GET /index_config HTTP/1.1\r\nHost: server\r\n\r\n",
    "http10": b"POST /index_config HTTP/1.0\r\nContent-Length: 0\r\n\r\n",
    "index_data_first": b"POST /index_data HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    "unknown_uri": b"POST /search HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
}


CONFIG = (b"POST /query_config HTTP/1.1\r\nDeviceId: cam\r\nObjectsTracked: false\r\n"
          b"RequestedProperties: %s\r\nTransfer-Encoding: chunked\r\n"
          b"Content-Type: application/octet-stream\r\n\r\n")
ENGINE = b"<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'/>"


def chunk(data):
    return b"%x\r\n" % len(data) + data + b"\r\n"


def config(properties=b"TriggerTime;", engine=ENGINE):
    return CONFIG % properties + chunk(b"p") + chunk(engine) + b"0\r\n\r\n"


# Configuration requests that fail one check each, in the order the server checks them.
QUERY_FAILURES = {
    "body": b"POST /query_config HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nab",
    "not_chunked": b"POST /query_config HTTP/1.1\r\nDeviceId: cam\r\nContent-Length: 0\r\n\r\n",
    "no_device": b"POST /query_config HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    "tracked": (CONFIG % b".").replace(b"ObjectsTracked: false", b"ObjectsTracked: yes") + b"0\r\n\r\n",
    "properties": CONFIG % b"x" + chunk(b"p") + chunk(ENGINE) + b"0\r\n\r\n",
    "missing_xml": CONFIG % b"." + chunk(b"p") + b"0\r\n\r\n",
    "duplicate": CONFIG % b"." + (chunk(b"p") + chunk(ENGINE)) * 2 + b"0\r\n\r\n",
    "no_declaration": CONFIG % b"." + b"0\r\n\r\n",
}


INDEX_CONFIG = (b"POST /index_config HTTP/1.1\r\nDeviceId: cam\r\nObjectsTracked: %s\r\n"
                b"Transfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n")
INDEX_ENGINE = (b"<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'><plugin_configuration>"
                b"<label>%s</label><read name='level'/></plugin_configuration></search_engine>")
INDEX_VALID = INDEX_CONFIG % b"false" + chunk(b"b") + chunk(INDEX_ENGINE % b"B") + chunk(b"a") + \
    chunk(INDEX_ENGINE % b"A") + b"0\r\n\r\n"
INDEX_DATA = b"POST /index_data HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n"

# Index configurations that fail one check each; the last two are refused after a 200.
INDEX_FAILURES = {
    "capitals": INDEX_CONFIG % b"TRUE" + chunk(b"a") + chunk(INDEX_ENGINE % b"A") + b"0\r\n\r\n",
    "name_then_last": INDEX_CONFIG % b"true" + chunk(b"a") + b"0\r\n\r\n",
    "duplicate": INDEX_CONFIG % b"true" + (chunk(b"a") + chunk(INDEX_ENGINE % b"A")) * 2 + b"0\r\n\r\n",
    "no_declaration": INDEX_CONFIG % b"true" + b"0\r\n\r\n",
    "second_config": INDEX_VALID + INDEX_VALID,
    "data_with_body": INDEX_VALID + b"POST /index_data HTTP/1.1\r\nContent-Length: 5\r\n"
                      b"Transfer-Encoding: chunked\r\n\r\n",
}


ASSISTANT_ENGINE = b"<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'/>"


def assistant_config(tracked=b"false", body=ASSISTANT_ENGINE, device=b"cam", length=None):
    length = len(body) if length is None else length
    return (b"POST /assistant_config HTTP/1.1\r\nDeviceId: %s\r\nObjectsTracked: %s\r\nPropertyName: p\r\n"
            b"Content-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n" % (device, tracked, length) +
            body)


def assistant_process(body, method=b"POST", uri=b"/assistant_process"):
    return (b"%s %s HTTP/1.1\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n" %
            (method, uri, len(body)) + body)


ASSISTANT_REQUESTS = [
    b"<q/>",
    b"<erase from='2026-01-01T00:00:00Z' to='2026-01-02T00:00:00Z'/>",
    b"<erase to='2026-01-02T00:00:00Z'/>",
    b"<erase from='2026-01-01T00:00:00Z' to='tomorrow'/>",
    b"<Erase from='x'/>",
    b"not xml",
]

# Configuration requests answered 501, in the order the server checks them.
ASSISTANT_FAILURES = {
    "capital": assistant_config(b"True"),
    "no_device": assistant_config(device=b""),
    "zero_length": assistant_config(body=b"", length=0),
    "unknown_engine": assistant_config(body=b"<search_engine id='nope'/>"),
}

# What ends an assistant connection after its configuration.
ASSISTANT_ENDINGS = {
    "get": assistant_process(b"<q/>", method=b"GET"),
    "second_config": assistant_config(),
    "empty_body": assistant_process(b""),
    "http10": assistant_process(b"<q/>").replace(b"HTTP/1.1", b"HTTP/1.0", 1),
}


def search_record(begin, level):
    """A search record of one 32-bit integer property, by the record layout alone."""
    entry = struct.pack(">BH", 3, 5) + b"level" + struct.pack(">i", level)
    return struct.pack(">BH", 2, 1) + entry + struct.pack(">qqI", begin, begin + 1, 0) + struct.pack(">Q", 0)


def payload(case):
    """The bytes of a case, and whether the client closes its sending side after them."""
    if case in REQUESTS:
        return REQUESTS[case], False
    if case == "mid_line":
        return b"POST /index_con", True
    if case.startswith("index:"):
        return INDEX_FAILURES[case.split(":", 1)[1]], False
    if case.startswith("query:"):
        return QUERY_FAILURES[case.split(":", 1)[1]], False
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


class Reader:
    """Reads a connection's bytes exactly as they come."""

    def __init__(self, connection):
        self.connection = connection
        self.buffer = b""

    def take(self, count):
        while len(self.buffer) < count:
            block = self.connection.recv(65536)
            if not block:
                raise EOFError("closed after %d of %d bytes" % (len(self.buffer), count))
            self.buffer += block
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def line(self):
        while b"\r\n" not in self.buffer:
            block = self.connection.recv(65536)
            if not block:
                raise EOFError("closed within a line")
            self.buffer += block
        taken, self.buffer = self.buffer.split(b"\r\n", 1)
        return taken

    def expect(self, data, what):
        got = self.take(len(data))
        if got != data:
            print("mismatch", what, repr(got), flush=True)

    def chunk(self):
        """The data of the next chunk; None for the last chunk, whose empty trailer is read too."""
        size = self.line()
        if size != b"%x" % int(size, 16):
            print("mismatch chunk size", repr(size), flush=True)
        if int(size, 16) == 0:
            self.expect(b"\r\n", "trailer")
            return None
        data = self.take(int(size, 16))
        self.expect(b"\r\n", "chunk end")
        return data


OK = b"HTTP/1.1 200 OK\r\n\r\n"
STREAM = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n"
START = b"GET /query_start HTTP/1.1\r\nBeginTime: 0\r\nEndTime: 100000\r\nMaxResults: 100000\r\n\r\n"
STOP = b"POST /query_stop HTTP/1.1\r\n\r\n"


def record(data):
    """A search record with one UTC-time property, by the record layout alone."""
    kind, count = struct.unpack_from(">BH", data, 0)
    at = 3
    trigger = None
    for _ in range(count):
        value_kind, length = struct.unpack_from(">BH", data, at)
        name = data[at + 3:at + 3 + length]
        at += 3 + length
        if value_kind != 6 or name != b"TriggerTime":
            return "mismatch property %d %r" % (value_kind, name)
        (trigger,) = struct.unpack_from(">q", data, at)
        at += 8
    begin, end, text_length = struct.unpack_from(">qqI", data, at)
    at += 20 + text_length
    (data_length,) = struct.unpack_from(">Q", data, at)
    at += 8 + data_length
    if kind != 2 or at != len(data):
        return "mismatch record kind %d, %d of %d bytes" % (kind, at, len(data))
    return "record %d %d %s %d" % (begin, end, trigger, data_length)


def assistant_answer(reader):
    """One answer of the assistant protocol as "STATUS BODY", its framing checked."""
    status = reader.line()
    headers = []
    while True:
        line = reader.line()
        if not line:
            break
        headers.append(line)
    if not headers or headers[-1] != b"Content-Type: application/octet-stream":
        return "mismatch headers %r %r" % (status, headers)
    length = 0
    if len(headers) == 2 and headers[0].startswith(b"Content-Length: "):
        length = int(headers[0][len(b"Content-Length: "):])
        if length == 0:
            return "mismatch zero length"
    elif len(headers) != 1:
        return "mismatch headers %r" % headers
    body = reader.take(length)
    if status == b"HTTP/1.1 200 OK":
        return "200 " + body.decode("utf-8").replace("\n", "\\n")
    if status == b"HTTP/1.1 501 Not Implemented":
        return "501 " + body.decode("utf-8").replace("\n", "\\n")
    return "mismatch status %r" % status


def silent(connection, seconds=0.3):
    connection.settimeout(seconds)
    try:
        extra = connection.recv(1)
        return "mismatch extra %r" % extra if extra else "closed"
    except socket.timeout:
        return "silent"
    finally:
        connection.settimeout(WAIT_SECONDS)


def assistant(port, case):
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as connection:
        reader = Reader(connection)
        name = case.split(":", 1)[-1]
        if case.startswith("assistant:"):
            connection.sendall(ASSISTANT_FAILURES[name])
            print(assistant_answer(reader), flush=True)
            connection.sendall(assistant_process(b"<q/>"))
            print(silent(connection), flush=True)
            return
        engine = ASSISTANT_ENGINE
        if case == "assistant_failing":
            engine = (b"<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'><plugin_configuration>"
                      b"<fail_call name='ProcessRequest' after='0'/></plugin_configuration></search_engine>")
        connection.sendall(assistant_config(body=engine))
        reader.expect(b"HTTP/1.1 200 OK\r\n\r\n", "assistant config answer")
        if case.startswith("assistant_end:"):
            connection.sendall(ASSISTANT_ENDINGS[name])
            print(silent(connection, WAIT_SECONDS), flush=True)
            return
        requests = ASSISTANT_REQUESTS if case == "assistant_session" else ASSISTANT_REQUESTS[:2]
        for request in requests:
            connection.sendall(assistant_process(request))
            print(assistant_answer(reader), flush=True)
        print(silent(connection), flush=True)


def converse(port, case):
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT_SECONDS) as connection:
        reader = Reader(connection)
        if case == "index_search":
            connection.sendall(INDEX_VALID)
            reader.expect(b"HTTP/1.1 200 OK\r\n\r\n", "index config answer")
            connection.sendall(INDEX_DATA + chunk(search_record(10, 1)) + chunk(search_record(20, 2)) +
                               b"0\r\n\r\n")
            # Data requests are never answered: the server's next byte would be a fault.
            connection.settimeout(0.5)
            try:
                extra = connection.recv(1)
                print("mismatch extra" if extra else "mismatch closed", repr(extra), flush=True)
            except socket.timeout:
                print("indexed", flush=True)
            return
        if case == "query_unknown":
            connection.sendall(config(b".", b"<search_engine id='nope'/>"))
            status = reader.line()
            length = reader.line()
            reader.expect(b"Content-Type: application/octet-stream\r\n\r\n", "501 headers")
            text = reader.take(int(length[len(b"Content-Length: "):]))
            if status != b"HTTP/1.1 501 Not Implemented" or not length.startswith(b"Content-Length: "):
                print("mismatch", repr(status), repr(length), flush=True)
            print("501", text.decode("utf-8").split(" : ")[-1], flush=True)
            return
        connection.sendall(config())
        reader.expect(OK, "config answer")
        connection.sendall(b"POST /query_update HTTP/1.1\r\nKey: k\r\nContent-Length: 1\r\n\r\nv")
        reader.expect(OK, "update answer")
        connection.sendall(START)
        reader.expect(STREAM, "stream header")
        records = 0
        if case == "query_stop":
            reader.chunk()
            connection.sendall(STOP)
            records = 1
        while True:
            data = reader.chunk()
            if data is None:
                break
            records += 1
            if case == "query_search":
                print(record(data), flush=True)
        if case == "query_stop":
            print("stopped after", records, "records", flush=True)
        else:
            connection.sendall(STOP)
        # The stop is answered after the end of the stream, and nothing else comes.
        reader.expect(OK, "stop answer")
        connection.settimeout(0.2)
        try:
            extra = connection.recv(1)
            if extra:
                print("mismatch extra", repr(extra), flush=True)
        except socket.timeout:
            pass


def main():
    port = int(sys.argv[1])
    for case in sys.argv[2:]:
        if case.startswith("assistant"):
            assistant(port, case)
        elif case in ("query_search", "query_stop", "query_unknown", "index_search"):
            converse(port, case)
        else:
            print(case, run(port, case), flush=True)


if __name__ == "__main__":
    main()
