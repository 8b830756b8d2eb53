#pragma once

#include <string>

#include <openssl/x509.h>

namespace NmSocket
{
// Whether a server certificate names the host a client connected to. The DNS names of its
// subject alternative names decide when it has that extension (its other entries, IP and mail
// addresses, match nothing, and the common name is then not consulted); otherwise its first
// common name. A name matches the host ignoring case and one trailing dot; a name starting with
// "*" matches a host whose text from its first "." equals the name's text from its first ".".
bool CertificateMatchesHostName(X509* certificate, const std::string& hostName);

// One name against one host, by the rule above.
bool HostNameMatchesName(const std::string& hostName, const std::string& name);
} // namespace NmSocket
