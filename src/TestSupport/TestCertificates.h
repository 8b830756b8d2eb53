#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace NmTestSupport
{
// Certificates made by the openssl command in a directory of the caller's: a test CA and leaf
// certificates it signs (or that sign themselves), each written as <name>.pem with its key in
// <name>.key. Throws std::runtime_error when openssl fails.
class CmTestCertificates
{
public:
    explicit CmTestCertificates(std::filesystem::path directory);

    // The CA: <name>.pem, <name>.key.
    std::string MakeAuthority(const std::string& name, const std::string& commonName);
    // A server certificate with the given subject alternative names ("DNS:x", "IP:1.2.3.4",
    // "email:a@b"; none = no extension), signed by `authority` or, when empty, by itself.
    // `alias` becomes the friendly name when not empty.
    std::string MakeServer(const std::string& name, const std::string& commonName,
                           const std::vector<std::string>& alternativeNames, const std::string& authority,
                           const std::string& alias = "");
    // The key appended to the certificate's file, as stores often keep them.
    void JoinKeyIntoCertificate(const std::string& name);

    // `openssl x509 -fingerprint -sha1` of <name>.pem: the hexadecimal digits with the colons.
    std::string Fingerprint(const std::string& name) const;

    std::string PemPath(const std::string& name) const { return (m_directory / (name + ".pem")).string(); }
    std::string KeyPath(const std::string& name) const { return (m_directory / (name + ".key")).string(); }
    const std::filesystem::path& Directory() const { return m_directory; }

private:
    std::string Run(const std::string& command) const;

    std::filesystem::path m_directory;
};
} // namespace NmTestSupport
