#!/usr/bin/env python3
"""An image server and a raw image-server client written from the protocol's own rules, for
checking the client library and its simulated server against a peer that shares no code with
either.

serve: accepts one client (TLS with --cert/--key), checks the connect request's bytes (XML
declaration, one line, element order), accepts the connect, and answers "live" with its
response, the given JPEG files as single-part image replies, one multipart/related reply built
with the email package (a JPEG part and a signature part), and a livepackage; answers "stop"
and ends. Prints "port N" once listening and "ok" when every check held; exits 1 otherwise.

read: connects to PORT, sends a connect request and a live request, reads replies framed at
empty lines, and prints one line per reply: "method NAME ID", "image ID TYPE LENGTH MD5" or
"multipart ID N-PARTS MD5,MD5,...", "live BYTES".
"""
import argparse
import email.encoders
import email.mime.application
import email.mime.image
import email.mime.multipart
import email.policy
import hashlib
import re
import socket
import ssl
import sys
import xml.etree.ElementTree as ET

EMPTY_LINE = b"\r\n\r\n"
CONNECT_ORDER = ["requestid", "methodname", "username", "password", "cameraid", "alwaysstdjpeg",
                 "connectparam", "includesequencenumber", "includehasmotionflags", "includesignatures"]


def fail(text):
    print("FAIL " + text, flush=True)
    sys.exit(1)


def read_block(stream, pending):
    """Bytes up to and with the next empty line; None when the peer closed first."""
    while EMPTY_LINE not in pending[0]:
        data = stream.recv(65536)
        if not data:
            return None
        pending[0] += data
    end = pending[0].index(EMPTY_LINE) + len(EMPTY_LINE)
    block, pending[0] = pending[0][:end], pending[0][end:]
    return block


def read_exactly(stream, pending, size):
    while len(pending[0]) < size:
        data = stream.recv(65536)
        if not data:
            fail("closed inside a body")
        pending[0] += data
    data, pending[0] = pending[0][:size], pending[0][size:]
    return data


def check_request(block, method):
    if not block.startswith(b'<?xml version="1.0" encoding="UTF-8" standalone="no" ?>'):
        fail("declaration: %r" % block[:60])
    if block.count(b"\n") != 2 or not block.endswith(EMPTY_LINE):
        fail("not one line closed by an empty line")
    root = ET.fromstring(block[:-4].decode("utf-8"))
    if root.tag != "methodcall" or root.findtext("methodname") != method:
        fail("not a %s methodcall" % method)
    return root


def method_response(request_id, method, elements=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><methodresponse><requestid>%s</requestid>'
            "<methodname>%s</methodname>%s</methodresponse>" % (request_id, method, elements)).encode() + EMPTY_LINE


def image_reply(request_id, time, data):
    header = ("ImageResponse\r\nRequestId: %s\r\nCurrent: %d\r\nContent-type: image/jpeg\r\n"
              "Content-length: %d\r\n\r\n" % (request_id, time, len(data))).encode()
    return header + data + EMPTY_LINE


def multipart_reply(request_id, jpeg, signature):
    body = email.mime.multipart.MIMEMultipart("related", boundary="peer-boundary-1")
    # The generator rewrites line ends inside payloads: it lays out placeholders, and the data
    # goes in afterwards, byte for byte.
    image = email.mime.image.MIMEImage(b"@@PART-0@@", "jpeg", _encoder=email.encoders.encode_noop)
    sign = email.mime.application.MIMEApplication(b"@@PART-1@@", "x-signature-octet-stream",
                                                  _encoder=email.encoders.encode_noop)
    for part, data in ((image, jpeg), (sign, signature)):
        del part["MIME-Version"]
        part["Content-Length"] = str(len(data))
        body.attach(part)
    text = body.as_bytes(policy=email.policy.HTTP)
    text = text.replace(b"@@PART-0@@", jpeg, 1).replace(b"@@PART-1@@", signature, 1)
    # The message's own headers become the reply's header block; the rest is the body.
    headers, content = text.split(EMPTY_LINE, 1)
    if not content.endswith(b"\r\n"):
        content += b"\r\n"
    content_type = re.search(rb"Content-Type: ([^\r]*)", headers).group(1).decode()
    header = ("ImageResponse\r\nRequestId: %s\r\nCurrent: 1714817733000\r\nContent-type: %s\r\n\r\n"
              % (request_id, content_type)).encode()
    return header + content


def serve(arguments):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    context = None
    if arguments.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(arguments.cert, arguments.key)
    print("port %d" % listener.getsockname()[1], flush=True)
    jpegs = [open(name, "rb").read() for name in arguments.jpeg]
    while True:
        raw, _ = listener.accept()
        pending = [b""]
        try:
            stream = context.wrap_socket(raw, server_side=True) if context else raw
            first = read_block(stream, pending)
        except (ssl.SSLError, OSError) as error:
            first, reason = None, type(error).__name__
        else:
            reason = "closed"
        if first is not None:
            break
        # A client that refused the certificate (with TLS 1.3 it may do so only after the
        # server's side of the handshake ended): wait for the next one.
        print("refused %s" % reason, flush=True)
        raw.close()
    root = check_request(first, "connect")
    order = [child.tag for child in root]
    if order[:len(CONNECT_ORDER)] != CONNECT_ORDER:
        fail("connect element order %s" % order)
    if root.findtext("requestid") != "0" or root.findtext("username") or root.findtext("password"):
        fail("connect request id or credentials")
    stream.sendall(method_response("0", "connect", "<connected>yes</connected><camera><name>peer</name></camera>"))
    live = check_request(read_block(stream, pending), "live")
    live_id = live.findtext("requestid")
    stream.sendall(method_response(live_id, "live"))
    for index, jpeg in enumerate(jpegs):
        stream.sendall(image_reply(live_id, 1714817730000 + index * 1000, jpeg))
    stream.sendall(multipart_reply(live_id, jpegs[0], b"SIGNATURE-BYTES"))
    stream.sendall(b"<livepackage><status>recording</status></livepackage>" + EMPTY_LINE)
    stop = check_request(read_block(stream, pending), "stop")
    stream.sendall(method_response(stop.findtext("requestid"), "stop"))
    print("ok", flush=True)
    # Until the client has gone.
    while stream.recv(65536):
        pass


def header(block, name):
    match = re.search(re.escape(name.encode()) + rb"([^\r]*)\r", block)
    return match.group(1).decode().strip() if match else None


def read_multipart(stream, pending, boundary):
    """The parts' data, each read by its Content-Length; the closing delimiter line checked."""
    parts = []
    while True:
        line = read_block_line(stream, pending)
        if line == b"--" + boundary + b"--":
            return parts
        if line != b"--" + boundary:
            fail("delimiter %r" % line)
        headers = read_block(stream, pending)
        length = int(header(headers, "Content-Length:"))
        parts.append(read_exactly(stream, pending, length))
        if read_exactly(stream, pending, 2) != b"\r\n":
            fail("part not followed by a line end")


def read_block_line(stream, pending):
    while b"\r\n" not in pending[0]:
        data = stream.recv(65536)
        if not data:
            fail("closed inside a multipart body")
        pending[0] += data
    line, pending[0] = pending[0].split(b"\r\n", 1)
    return line


def read(arguments):
    stream = socket.create_connection(("127.0.0.1", arguments.port))
    declaration = b'<?xml version="1.0" encoding="UTF-8" standalone="no" ?>'
    stream.sendall(declaration + b"<methodcall><requestid>0</requestid><methodname>connect</methodname>"
                   b"<username></username><password></password><cameraid>c</cameraid></methodcall>" + EMPTY_LINE)
    stream.sendall(declaration + b"<methodcall><requestid>1</requestid><methodname>live</methodname>"
                   b"</methodcall>" + EMPTY_LINE)
    pending = [b""]
    for _ in range(arguments.count):
        block = read_block(stream, pending)
        if block is None:
            fail("closed")
        if b"<methodresponse>" in block:
            root = ET.fromstring(block[:-4].decode("utf-8"))
            print("method %s %s" % (root.findtext("methodname"), root.findtext("requestid")), flush=True)
        elif b"<livepackage>" in block:
            print("live %s" % block[block.index(b"<livepackage>"):-4].decode(), flush=True)
        elif b"ImageResponse" in block:
            block = block[block.index(b"ImageResponse"):]
            content_type = header(block, "Content-type:")
            request_id = header(block, "RequestId: ")
            if content_type.startswith("multipart/"):
                boundary = re.search(r'boundary="?([^";]+)"?', content_type).group(1).encode()
                parts = read_multipart(stream, pending, boundary)
                print("multipart %s %d %s" % (request_id, len(parts),
                                              ",".join(hashlib.md5(p).hexdigest() for p in parts)), flush=True)
            else:
                length = int(header(block, "Content-length:"))
                data = read_exactly(stream, pending, length)
                if read_exactly(stream, pending, 4) != EMPTY_LINE:
                    fail("trailer")
                print("image %s %s %d %s" % (request_id, content_type, length, hashlib.md5(data).hexdigest()),
                      flush=True)
        else:
            print("block %d" % len(block), flush=True)
    print("ok", flush=True)


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    server = commands.add_parser("serve")
    server.add_argument("jpeg", nargs="+")
    server.add_argument("--cert")
    server.add_argument("--key")
    client = commands.add_parser("read")
    client.add_argument("port", type=int)
    client.add_argument("count", type=int)
    arguments = parser.parse_args()
    serve(arguments) if arguments.command == "serve" else read(arguments)


if __name__ == "__main__":
    main()
