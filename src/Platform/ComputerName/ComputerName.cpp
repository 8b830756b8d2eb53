#include "Platform/ComputerName/ComputerName.h"

#include "Platform/ComputerName/ComputerNameFaults.h"
#include "Platform/LastError/LastError.h"

#include <cstring>
#include <string>
#include <netdb.h>
#include <unistd.h>

namespace NmPlatform
{
namespace
{
std::string AfterFirstDot(const std::string& name)
{
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// As the resolver names this host: a host name without a dot may still have a canonical name
// with one, from the hosts file or the name server.
bool DnsDomain(std::string& domain)
{
    if (CmComputerNameFaults::GetInjectedDomain(domain))
        return true;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
    {
        SetLastErrorFromErrno();
        return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr && found->ai_canonname != nullptr)
        domain = AfterFirstDot(found->ai_canonname);
    else
        domain = AfterFirstDot(host);
    if (found != nullptr)
        ::freeaddrinfo(found);
    return true;
}
} // namespace

bool GetComputerNameExA(COMPUTER_NAME_FORMAT format, char* buffer, uint32_t* size)
{
    if (format != ComputerNameDnsDomain || size == nullptr)
    {
        SetLastError(ErrorInvalidParameter);
        return false;
    }
    if (const uint32_t code = CmComputerNameFaults::TakeFailure(); code != 0)
    {
        SetLastError(code);
        return false;
    }
    std::string domain;
    if (!DnsDomain(domain))
        return false;
    const auto length = static_cast<uint32_t>(domain.size());
    if (buffer == nullptr || *size < length + 1)
    {
        *size = length + 1;
        SetLastError(ErrorMoreData);
        return false;
    }
    std::memcpy(buffer, domain.c_str(), length + 1);
    *size = length;
    return true;
}
} // namespace NmPlatform
