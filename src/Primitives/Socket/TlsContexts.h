#pragma once

#include <openssl/ssl.h>

// The process-wide TLS settings of the socket layer. Clients negotiate the library's default
// protocols and trust the system's roots plus the CA file named by QM_TRUSTED_CA_FILE (the name is
// read when a connection is made, so a new name applies to later connections; each file is read
// once); servers speak TLS
// 1.2 only. Chain and host-name checks are made by the connection itself after the handshake.
namespace NmSocket
{
// A new TLS session object of each side, or null when the library cannot make one.
SSL* NewClientSession();
SSL* NewServerSession();
} // namespace NmSocket
