#!/usr/bin/python3
"""Reference answers for the media database's encryption, computed with python's cryptography.

First checks that library against the NIST known answers that Debian's python3-cryptography-vectors
ships (AES CTR, triple DES ECB), then answers one request per input line:
  ctr ALGORITHM KEYHEX DATAHEX    counter mode from the key's first block (1 DES, 2 AES)
  gcm PASSWORDHEX IVHEX TEXTHEX   the AES-GCM hex text under sha256(password)
  gcmopen PASSWORDHEX HEX         the plain text of such a hex text, or FAIL
  desopen PASSWORDHEX HEX         the plain text of a legacy DES pass-phrase text, or FAIL
Plain texts and data go as hex; every answer is one line.
"""
import glob
import hashlib
import os
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

VECTORS = "/usr/lib/python3/dist-packages/cryptography_vectors/ciphers"


def triple_des(key):
    return algorithms.TripleDES(key)


def records(path):
    """The KEY = VALUE groups of a NIST response file."""
    group = {}
    with open(path, encoding="ascii", errors="replace") as lines:
        for line in lines:
            line = line.strip()
            if not line or line.startswith("#") or line.startswith("["):
                if group:
                    yield group
                    group = {}
                continue
            if "=" in line:
                name, value = (part.strip() for part in line.split("=", 1))
                group[name] = value
    if group:
        yield group


def self_check():
    checked = 0
    for path in glob.glob(os.path.join(VECTORS, "AES", "CTR", "*.txt")):
        for entry in records(path):
            if "KEY" not in entry or "IV" not in entry:
                continue
            key, iv = bytes.fromhex(entry["KEY"]), bytes.fromhex(entry["IV"])
            plain, cipher = bytes.fromhex(entry["PLAINTEXT"]), bytes.fromhex(entry["CIPHERTEXT"])
            encryptor = Cipher(algorithms.AES(key), modes.CTR(iv)).encryptor()
            if encryptor.update(plain) + encryptor.finalize() != cipher:
                sys.exit("AES CTR vector failed: " + path)
            checked += 1
    for path in glob.glob(os.path.join(VECTORS, "3DES", "ECB", "TECB*.rsp")):
        for entry in records(path):
            if "PLAINTEXT" not in entry or "CIPHERTEXT" not in entry:
                continue
            if "KEYs" in entry:
                key = bytes.fromhex(entry["KEYs"]) * 3
            else:
                key = bytes.fromhex(entry["KEY1"] + entry["KEY2"] + entry["KEY3"])
            encryptor = Cipher(triple_des(key), modes.ECB()).encryptor()
            if encryptor.update(bytes.fromhex(entry["PLAINTEXT"])) != bytes.fromhex(entry["CIPHERTEXT"]):
                sys.exit("triple DES ECB vector failed: " + path)
            checked += 1
    if checked < 100:
        sys.exit("too few known answers found under " + VECTORS)


def counter_mode(algorithm, key, data):
    if algorithm == 2:
        encryptor = Cipher(algorithms.AES(key), modes.CTR(key[:16])).encryptor()
        return encryptor.update(data) + encryptor.finalize()
    # Single DES is triple DES with one key three times; the counter is the key as a big-endian
    # 64-bit number, wrapping.
    block = Cipher(triple_des(key * 3), modes.ECB()).encryptor()
    counter = int.from_bytes(key[:8], "big")
    stream = b""
    while len(stream) < len(data):
        stream += block.update(counter.to_bytes(8, "big"))
        counter = (counter + 1) % (1 << 64)
    return bytes(a ^ b for a, b in zip(data, stream))


def mash(data, length, iterations):
    """The legacy pass-phrase format's key stretching over SHA-1."""
    digest = 20
    size = -(-length // digest) * digest
    out = b"".join(hashlib.sha1(bytes([i >> 8 & 255, i & 255]) + data).digest() for i in range(0, length, digest))
    for _ in range(iterations - 1):
        out = b"".join(hashlib.sha1(bytes([i >> 8 & 255, i & 255]) + out).digest() for i in range(0, size, digest))
    return out[:length]


def des_open(password, sealed):
    """Salt (8 bytes), then two-key triple DES CBC with PKCS#7 padding of key check (8) and text."""
    salt, body = sealed[:8], sealed[8:]
    key_iv = mash(password + salt, 16 + 8, 200)
    decryptor = Cipher(triple_des(key_iv[:16]), modes.CBC(key_iv[16:24])).decryptor()
    plain = decryptor.update(body) + decryptor.finalize()
    pad = plain[-1] if plain else 0
    if pad < 1 or pad > 8 or plain[-pad:] != bytes([pad]) * pad:
        return None
    plain = plain[:-pad]
    if plain[:8] != hashlib.sha1(password + salt).digest()[:8]:
        return None
    return plain[8:]


def answer(words):
    kind = words[0]
    if kind == "ctr":
        return counter_mode(int(words[1]), bytes.fromhex(words[2]), bytes.fromhex(words[3])).hex().upper()
    if kind == "gcm":
        key = hashlib.sha256(bytes.fromhex(words[1])).digest()
        iv = bytes.fromhex(words[2])
        return (iv + AESGCM(key).encrypt(iv, bytes.fromhex(words[3]), None)).hex().upper()
    if kind == "gcmopen":
        key = hashlib.sha256(bytes.fromhex(words[1])).digest()
        sealed = bytes.fromhex(words[2])
        try:
            return AESGCM(key).decrypt(sealed[:16], sealed[16:], None).hex().upper()
        except Exception:
            return "FAIL"
    if kind == "desopen":
        plain = des_open(bytes.fromhex(words[1]), bytes.fromhex(words[2]))
        return "FAIL" if plain is None else plain.hex().upper()
    sys.exit("unknown request: " + kind)


def main():
    self_check()
    for line in sys.stdin:
        words = line.split()
        if words:
            # An empty hex field is written as "-".
            print(answer([w if w != "-" else "" for w in words]), flush=True)


if __name__ == "__main__":
    main()
