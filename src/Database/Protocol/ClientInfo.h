#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase
{
// Who a request came from: the connection's peer, owned by the connection that serves it.
struct SmClientInfo
{
    std::string hostName;
    std::string address;
    uint16_t port = 0;
    bool remote = false;
};
} // namespace NmDatabase
