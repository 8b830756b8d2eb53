#pragma once

#include <cstdint>
#include <string>

namespace NmImageServer
{
// Where an image server listens, read from a server URI ("https://host:8443", "host:8080",
// "host"). A URI without a scheme is http.
struct SmServerAddress
{
    bool valid = true;
    bool secure = false; // https
    std::string host;
    uint16_t port = 0; // 80 or 443 when the URI names none
    std::string error; // why the URI was refused
};

// Never throws for a bad URI: it reports through `valid` and `error`. A port written above
// 65535 is refused rather than read as absent, which would connect to the scheme's default
// port instead of the one written.
SmServerAddress ParseServerUri(const std::string& uri);
} // namespace NmImageServer
