/*
 * Helpers for the password tests: a logger that keeps what it is told, and a second implementation
 * of the password encryption and the password file, run in python. Both PythonDecrypt and
 * PythonMakeCopy go through PythonCrypto, which puts shared key, decrypt and encrypt functions in
 * front of their script. A test can thus compare the C++ code with another library instead of with
 * itself.
 */
#pragma once

#include "Database/Core/Logger.h"
#include "TestSupport/Command.h"
#include "TestSupport/PythonCommand.h"

#include <string>
#include <vector>

namespace NmDatabase::NmSecurityTest
{
// Keeps what the managers log, one line each, led by its level's letter.
class CmRecordingLogger : public VoidLogger
{
public:
    void LogInfo(const std::string& text) override { lines.push_back("I " + text); }
    void LogWarning(const std::string& text) override { lines.push_back("W " + text); }
    void LogError(const std::string& text) override { lines.push_back("E " + text); }
    void LogFatal(const std::string& text) override { lines.push_back("F " + text); }

    std::vector<std::string> lines;
};

// Runs python with the cryptography package on `script` with the arguments; its output.
inline std::string PythonCrypto(const std::string& script, const std::vector<std::string>& arguments)
{
    // The AES key is the SHA-256 of the master password. An encrypted password is the hex text of
    // a 16-byte IV, the ciphertext and GCM's 16-byte tag, so a one-character ASCII password takes
    // 33 bytes or 66 hex digits.
    std::string command =
        NmTestSupport::PythonCommand() + " -c " +
        NmTestSupport::ShellQuoted(
            "import sqlite3, sys, os, hashlib\n"
            "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
            "def key(master): return hashlib.sha256(master.encode()).digest()\n"
            "def decrypt(master, text):\n"
            "    data = bytes.fromhex(text)\n"
            "    return AESGCM(key(master)).decrypt(data[:16], data[16:], None).decode()\n"
            "def encrypt(master, plain):\n"
            "    iv = os.urandom(16)\n"
            "    return (iv + AESGCM(key(master)).encrypt(iv, plain.encode(), None)).hex().upper()\n" +
            script);
    // With -c these arrive as sys.argv[1] onwards.
    for (const std::string& argument : arguments)
        command += " " + NmTestSupport::ShellQuoted(argument);
    // Error output is merged in, so a python traceback lands in the returned text.
    return NmTestSupport::CommandOutput(command + " 2>&1");
}

// The plain password python finds for `text` under `master`.
inline std::string PythonDecrypt(const std::string& master, const std::string& text)
{
    // print ends the text with a newline, which callers must expect in the result.
    return PythonCrypto("print(decrypt(sys.argv[1], sys.argv[2]))", {master, text});
}

// A password file as python makes it: `synchronized` "1", "0" or "-" for no such property, and
// `passwords` as "selector=plain" encrypted under `master`.
inline std::string PythonMakeCopy(const std::string& path, const std::string& bankId, const std::string& synchronized,
                                  const std::string& master, const std::vector<std::string>& passwords)
{
    std::vector<std::string> arguments = {path, bankId, synchronized, master};
    arguments.insert(arguments.end(), passwords.begin(), passwords.end());
    // The path must not hold these tables yet, as CREATE TABLE would fail. An entry is split at
    // its first "=" only: "5=a=b" stores "a=b" under selector 5.
    return PythonCrypto(
        "path, bank, synced, master = sys.argv[1:5]\n"
        "db = sqlite3.connect(path)\n"
        "db.execute('CREATE TABLE Passwords (selector INTEGER NOT NULL UNIQUE PRIMARY KEY, password TEXT NOT NULL) "
        "WITHOUT ROWID')\n"
        "db.execute('CREATE TABLE Properties (Name TEXT NOT NULL UNIQUE COLLATE NOCASE PRIMARY KEY, Value TEXT NOT "
        "NULL) WITHOUT ROWID')\n"
        "properties = [('schemaversion', '1'), ('storageid', bank), ('storagepath', os.path.dirname(path))]\n"
        "if synced != '-': properties.append(('passwordssynchronized', synced))\n"
        "db.executemany('INSERT INTO Properties VALUES (?, ?)', properties)\n"
        "pairs = [entry.split('=', 1) for entry in sys.argv[5:]]\n"
        "db.executemany('INSERT INTO Passwords VALUES (?, ?)', [(int(s), encrypt(master, p)) for s, p in pairs])\n"
        "db.commit()\n",
        arguments);
}
} // namespace NmDatabase::NmSecurityTest
