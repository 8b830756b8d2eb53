#!/usr/bin/python3
"""Reference answers for the media database's hashes and certificates, from hashlib and python's
cryptography. One request per input line, one answer line each (several for "nist"):
  hash md5|sha256 DATAHEX                the digest text (md5 lower case, sha256 upper case)
  check PUBB64 PRIVB64 MSGHEX SIGHEX     loads both DER keys and verifies the r||s signature;
                                         "dsa L N ok|bad" or "ec CURVE ok|bad"
  make dsa-md5|dsa-sha2|ecdsa|ecdsa-secp256k1|ecdsa-secp384r1 IDHEX MSGHEX
                                         a certificate of its own keys: "ALGORITHM PRIVB64 PUBB64
                                         SELFSIGB64 MSGSIGHEX" ("-" for an empty algorithm); the
                                         last two name secp256r1 but hold keys on another curve
  nist                                   the SigVer vectors (DSA L=1024 N=160 SHA-1, ECDSA P-256
                                         SHA-256): "dsa|ecdsa PUBB64 MSGHEX SIGHEX P|F" per case
"""
import base64
import hashlib
import os
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import dsa, ec
from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature, encode_dss_signature

VECTORS = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric"
DER = serialization.Encoding.DER
SPKI = serialization.PublicFormat.SubjectPublicKeyInfo


def digest_text(algorithm, data):
    if algorithm == "md5":
        return hashlib.md5(data).hexdigest()
    return hashlib.sha256(data).hexdigest().upper()


def b64(data):
    return base64.b64encode(data).decode()


def raw_signature(der_signature, size):
    r, s = decode_dss_signature(der_signature)
    return r.to_bytes(size, "big") + s.to_bytes(size, "big")


def der_signature(raw):
    half = len(raw) // 2
    return encode_dss_signature(int.from_bytes(raw[:half], "big"), int.from_bytes(raw[half:], "big"))


def check(public_b64, private_b64, message, signature):
    public = serialization.load_der_public_key(base64.b64decode(public_b64))
    private = serialization.load_der_private_key(base64.b64decode(private_b64), password=None)
    if private.public_key().public_numbers() != public.public_numbers():
        return "keys differ"
    try:
        if isinstance(public, dsa.DSAPublicKey):
            answer = "dsa %d %d" % (public.key_size, public.parameters().parameter_numbers().q.bit_length())
            public.verify(der_signature(signature), message, hashes.SHA1())
        else:
            answer = "ec " + public.curve.name
            public.verify(der_signature(signature), message, ec.ECDSA(hashes.SHA256()))
    except InvalidSignature:
        return answer + " bad"
    return answer + " ok"


CURVES = {"ecdsa": (ec.SECP256R1(), 32), "ecdsa-secp256k1": (ec.SECP256K1(), 32), "ecdsa-secp384r1": (ec.SECP384R1(), 48)}


def make(kind, identity, message):
    if kind in CURVES:
        curve, size = CURVES[kind]
        private = ec.generate_private_key(curve)
        algorithm, hash_name, sig_hash = "ECDSA_SECP256R1_SHA256", "sha256", hashes.SHA256()
    else:
        private = dsa.generate_private_key(1024)
        algorithm = "SHA2" if kind == "dsa-sha2" else "MD5"
        hash_name, size, sig_hash = ("sha256" if kind == "dsa-sha2" else "md5"), 20, hashes.SHA1()
    public_b64 = b64(private.public_key().public_bytes(DER, SPKI))
    private_b64 = b64(private.private_bytes(DER, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))

    def sign(data):
        if kind in CURVES:
            return raw_signature(private.sign(data, ec.ECDSA(sig_hash)), size)
        return raw_signature(private.sign(data, sig_hash), size)

    self_message = digest_text(hash_name, identity + public_b64.encode()).encode()
    return " ".join([algorithm, private_b64, public_b64, b64(sign(self_message)), sign(message).hex()])


def groups(path, section):
    """The KEY = VALUE groups of one [section] of a NIST response file."""
    inside, group = False, {}
    with open(path, encoding="ascii") as lines:
        for line in lines:
            line = line.strip()
            if line.startswith("["):
                inside = line == section
                continue
            if inside and " = " in line:
                name, value = line.split(" = ", 1)
                group[name] = value
                if name == "Result":
                    yield group
                    group = dict((k, v) for k, v in group.items() if k in ("P", "Q", "G"))


def nist():
    lines = []
    path = os.path.join(VECTORS, "DSA", "FIPS_186-3", "SigVer.rsp")
    for entry in groups(path, "[mod = L=1024, N=160, SHA-1]"):
        numbers = dsa.DSAParameterNumbers(int(entry["P"], 16), int(entry["Q"], 16), int(entry["G"], 16))
        key = dsa.DSAPublicNumbers(int(entry["Y"], 16), numbers).public_key()
        signature = int(entry["R"], 16).to_bytes(20, "big") + int(entry["S"], 16).to_bytes(20, "big")
        lines.append(("dsa", key, entry, signature))
    path = os.path.join(VECTORS, "ECDSA", "FIPS_186-3", "SigVer.rsp")
    for entry in groups(path, "[P-256,SHA-256]"):
        key = ec.EllipticCurvePublicNumbers(int(entry["Qx"], 16), int(entry["Qy"], 16), ec.SECP256R1()).public_key()
        signature = int(entry["R"], 16).to_bytes(32, "big") + int(entry["S"], 16).to_bytes(32, "big")
        lines.append(("ecdsa", key, entry, signature))
    for kind, key, entry, signature in lines:
        print(kind, b64(key.public_bytes(DER, SPKI)), entry["Msg"], signature.hex(), entry["Result"][0])


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "hash":
            print(digest_text(words[1], bytes.fromhex(words[2] if len(words) > 2 else "")))
        elif words[0] == "check":
            print(check(words[1], words[2], bytes.fromhex(words[3]), bytes.fromhex(words[4])))
        elif words[0] == "make":
            print(make(words[1], bytes.fromhex(words[2]), bytes.fromhex(words[3])))
        elif words[0] == "nist":
            nist()
        else:
            sys.exit("unknown request: " + line)
        sys.stdout.flush()


main()
