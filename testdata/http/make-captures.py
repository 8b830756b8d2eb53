#!/usr/bin/env python3
"""Captures the HTTP messages that curl and Python's http.server put on the wire, on loopback only.

Needs curl and python3. Run from anywhere; writes next to this script:
  curl-chunked-upload.http  a chunked POST of stdin (curl -T -), fed in three pieces
  curl-form.http            curl -F with Content-Length headers on each part (a text and a binary part)
  curl-form-plain.http      curl -F without part lengths
  python-get.http           http.server's answer to a GET of a small text file
  python-404.http           http.server's answer to a GET of a missing file
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def complete(data):
    head, sep, body = data.partition(b"\r\n\r\n")
    if not sep:
        return False
    lines = head.lower().split(b"\r\n")
    if b"transfer-encoding: chunked" in lines:
        return body.endswith(b"0\r\n\r\n")
    for line in lines:
        if line.startswith(b"content-length:"):
            return len(body) >= int(line.split(b":")[1])
    return True


def capture_request(curl_args, stdin_pieces=None):
    """Runs curl against a loopback listener and returns the request bytes it sent."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    received = bytearray()

    def serve():
        connection, _ = listener.accept()
        connection.settimeout(10)
        while not complete(bytes(received)):
            data = connection.recv(65536)
            if not data:
                break
            received.extend(data)
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
        connection.close()

    server = threading.Thread(target=serve)
    server.start()
    args = ["curl", "-s", "-o", "/dev/null"] + [a.replace("PORT", str(port)) for a in curl_args]
    curl = subprocess.Popen(args, stdin=subprocess.PIPE if stdin_pieces else subprocess.DEVNULL)
    if stdin_pieces:
        for piece in stdin_pieces:
            curl.stdin.write(piece)
            curl.stdin.flush()
            time.sleep(0.3)  # each piece reaches curl in a read of its own: one chunk each
        curl.stdin.close()
    curl.wait(timeout=20)
    server.join(timeout=20)
    listener.close()
    return bytes(received)


def capture_responses(directory, paths):
    """Starts http.server on loopback and returns its raw answers to GETs of `paths`."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                               directory, str(port)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        answers = []
        for path in paths:
            connection = socket.create_connection(("127.0.0.1", port), timeout=10)
            connection.sendall(b"GET " + path + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            answer = bytearray()
            while True:  # http.server answers HTTP/1.0 and closes
                data = connection.recv(65536)
                if not data:
                    break
                answer.extend(data)
            connection.close()
            answers.append(bytes(answer))
        return answers
    finally:
        server.terminate()
        server.wait(timeout=10)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def main():
    with tempfile.TemporaryDirectory() as work:
        query = os.path.join(work, "query.xml")
        with open(query, "wb") as f:
            f.write(b"<query>camera 12</query>")
        blob = os.path.join(work, "blob.bin")
        with open(blob, "wb") as f:
            f.write(bytes(range(256)) + b"\r\n--\r\n")  # line breaks and dashes inside the data
        os.chdir(work)

        write("curl-chunked-upload.http", capture_request(
            ["-X", "POST", "-T", "-", "-H", "Content-Type: text/plain", "-H", "Expect:","http://127.0.0.1:PORT/upload"],
            [b"first piece\n", b"x" * 3000 + b"\n", b"last piece\n"]))
        write("curl-form.http", capture_request(
            ["-F", 'query=<query.xml;type=text/xml;headers="Content-Length: 24"',
             "-F", 'blob=@blob.bin;type=application/octet-stream;headers="Content-Length: 262"',
             "http://127.0.0.1:PORT/search"]))
        write("curl-form-plain.http", capture_request(["-F", "name=value", "http://127.0.0.1:PORT/form"]))

        site = os.path.join(work, "site")
        os.mkdir(site)
        with open(os.path.join(site, "hello.txt"), "wb") as f:
            f.write(b"Hello from the image server\n")
        ok, missing = capture_responses(site, [b"/hello.txt", b"/missing"])
        write("python-get.http", ok)
        write("python-404.http", missing)


if __name__ == "__main__":
    main()
