#!/usr/bin/python3
"""An encoder and decoder of the media database's stored signatures, both token formats, with
hashlib and python's cryptography for the hashes and keys. One request per input line:
  decode HEX                 the fields of a current-form signature as NAME=VALUE|..., with
                             "hash" recomputed and "verified" (checked with the key it carries)
  make KIND ALG FINAL        a current-form signature of our own keys over three entries (hash
                             texts with spaces): "HEX HASH" (KIND dsa|ecdsa, ALG 1|2, FINAL 0|1)
  make3 VERSION KIND DEPTH   an older-form chain DEPTH deep, every node signed: "HEX ROOTHASH
                             PREVIOUSHASH" ("-" when there is no predecessor)
"""
import base64
import hashlib
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature, encode_dss_signature
from cryptography.exceptions import InvalidSignature

MAGIC = b"Quelmark-Signature"
DER = serialization.Encoding.DER
SPKI = serialization.PublicFormat.SubjectPublicKeyInfo


def digest(alg, data):
    return hashlib.md5(data).hexdigest().encode() if alg == 1 else hashlib.sha256(data).hexdigest().upper().encode()


def chain_hash(sig, previous):
    data = sig["initial"] + b"".join(h for _, _, h in sorted(sig["hashes"], key=lambda e: (e[0], e[1])))
    data += b"\xff" if sig["final"] else b"\x00"
    return digest(sig["alg"], data + (previous or b""))


class Key:
    def __init__(self, kind):
        self.kind = kind
        self.private = ec.generate_private_key(ec.SECP256R1()) if kind == "ecdsa" else dsa.generate_private_key(1024)
        self.der = self.private.public_key().public_bytes(DER, SPKI)
        self.identity = b"Python signer"
        self.cert_alg = 2
        self.self_signature = self.sign(digest(2, self.identity + base64.b64encode(self.der)))

    def sign(self, message):
        if self.kind == "ecdsa":
            r, s = decode_dss_signature(self.private.sign(message, ec.ECDSA(hashes.SHA256())))
            return r.to_bytes(32, "big") + s.to_bytes(32, "big")
        r, s = decode_dss_signature(self.private.sign(message, hashes.SHA1()))
        return r.to_bytes(20, "big") + s.to_bytes(20, "big")


def v4_int(value):
    return b" " + str(value).encode()


def v4_str(data):
    return v4_int(len(data)) + (b" " + data if data else b"")


def encode4(sig, key):
    out = MAGIC + v4_int(1) + v4_int(1) + v4_str(sig["initial"]) + v4_int(len(sig["hashes"]))
    for begin, end, text in sorted(sig["hashes"], key=lambda e: (e[0], e[1])):
        out += v4_int(begin) + v4_int(end) + v4_str(text)
    out += v4_str(sig["signature"]) + v4_int(1 if sig["final"] else 0)
    out += v4_int(1 if key.kind == "dsa" else 2) + v4_int(1) + v4_str(key.identity) + v4_str(key.der)
    out += v4_str(key.self_signature) + v4_int(key.cert_alg)
    return out + v4_int(sig["alg"]) + v4_str(sig.get("legacy", b""))


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def int(self):
        assert self.data[self.pos:self.pos + 1] == b" "
        end = self.data.find(b" ", self.pos + 1)
        end = len(self.data) if end < 0 else end
        value, self.pos = int(self.data[self.pos + 1:end]), end
        return value

    def str(self):
        length = self.int()
        if length < 1:
            return b""
        start = self.pos + 1
        self.pos = start + length
        assert self.pos <= len(self.data)
        return self.data[start:self.pos]


def verify(kind, der, signature, message):
    public = serialization.load_der_public_key(der)
    half = len(signature) // 2
    encoded = encode_dss_signature(int.from_bytes(signature[:half], "big"), int.from_bytes(signature[half:], "big"))
    try:
        public.verify(encoded, message, ec.ECDSA(hashes.SHA256()) if kind == 2 else hashes.SHA1())
        return True
    except InvalidSignature:
        return False


def decode(data):
    assert data[:18] == MAGIC
    r = Reader(data[18:])
    assert r.int() == 1 and r.int() == 1
    sig = {"initial": r.str(), "hashes": []}
    for _ in range(r.int()):
        sig["hashes"].append((r.int(), r.int(), r.str()))
    sig["signature"], sig["final"], kind = r.str(), r.int() == 1, r.int()
    assert r.int() == 1
    identity, der, self_signature, cert_alg = r.str(), r.str(), r.str(), r.int()
    sig["alg"], legacy = r.int(), r.str()
    assert r.pos == len(r.data)
    text = chain_hash(sig, legacy)
    fields = [("initial", sig["initial"].decode()),
              ("hashes", ";".join("%d,%d,%s" % (b, e, h.decode()) for b, e, h in sig["hashes"])),
              ("final", int(sig["final"])), ("kind", kind), ("identity", identity.decode()),
              ("public_key", base64.b64encode(der).decode()), ("certificate_algorithm", cert_alg),
              ("algorithm", sig["alg"]), ("legacy", legacy.decode()), ("hash", text.decode()),
              ("self_signed", verify(kind, der, self_signature, digest(cert_alg, identity + base64.b64encode(der)))),
              ("verified", verify(kind, der, sig["signature"], text))]
    return "|".join("%s=%s" % field for field in fields)


KEYS = {}


def key_of(kind):
    if kind not in KEYS:
        KEYS[kind] = Key(kind)
    return KEYS[kind]


def make(kind, alg, final):
    key = key_of(kind)
    sig = {"initial": b"PREVIOUS HASH", "final": final, "alg": alg,
           "hashes": [(1000, 2000, b"first hash"), (-5, 10, b"with  two spaces"), (3000, 3000, b"")]}
    text = chain_hash(sig, None)
    sig["signature"] = key.sign(text)
    return encode4(sig, key).hex() + " " + text.decode()


def v3_int(value, end=b" "):
    return str(value).encode() + end


def v3_str(data):
    return v3_int(len(data)) + (data + b" " if data else b"")


def encode3(version, kind, depth):
    key = key_of(kind)
    nodes = []
    for level in range(depth):
        alg = 1 if version == 1 else (2 if level % 2 == 0 else 1)
        nodes.append({"initial": b"initial %d" % level, "final": level == 0, "alg": alg,
                      "hashes": [(level * 100 + 1, level * 100 + 50, b"hash %d a" % level),
                                 (level * 100 + 50, level * 100 + 90, b"hash %d b" % level)]})
    texts = [None] * depth
    for level in reversed(range(depth)):
        texts[level] = chain_hash(nodes[level], texts[level + 1] if level + 1 < depth else None)
        nodes[level]["signature"] = key.sign(texts[level])
    seen = set()
    out = b""
    for level, node in enumerate(nodes):
        out += v3_int(0)
        if "node" not in seen:
            out += v3_int(version, b"\n")
        out += v3_int(0) + v3_str(node["initial"])
        out += (v3_int(0) + v3_int(0) if "map" not in seen else b"") + v3_int(len(node["hashes"]))
        out += v3_int(0) * (7 if "map" not in seen else 1)
        for begin, end, text in node["hashes"]:
            out += v3_int(begin) + v3_int(end) + v3_str(text)
        out += v3_str(node["signature"]) + v3_int(7 if node["final"] else 0)
        if version == 3:
            out += v3_int(1 if kind == "dsa" else 2)
        part = kind if version == 3 else "dsa"
        first = part not in seen
        out += (v3_int(0) + v3_int(0) + v3_int(2 if part == "dsa" else 1, b"\n")) if first else v3_int(0, b"\n")
        out += v3_int(0) + v3_str(key.identity)
        if part == "dsa" and first:
            out += v3_int(0) + v3_int(0)
        out += v3_str(key.der) + v3_str(key.self_signature) + v3_int(key.cert_alg)
        seen.update(["node", "map", part])
    out += v3_int(-1)
    if version > 1:
        for node in reversed(nodes):
            out += v3_int(node["alg"])
    previous = texts[1].decode() if depth > 1 else "-"
    return out.hex() + " " + texts[0].decode() + " " + previous


def main():
    for line in sys.stdin:
        words = line.split()
        if words[0] == "decode":
            print(decode(bytes.fromhex(words[1])))
        elif words[0] == "make":
            print(make(words[1], int(words[2]), words[3] == "1"))
        elif words[0] == "make3":
            print(encode3(int(words[1]), words[2], int(words[3])))
        else:
            sys.exit("unknown request: " + line)
        sys.stdout.flush()


main()
