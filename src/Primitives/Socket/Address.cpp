/*
 * Host names are resolved to address lists here, and addresses are turned into text, ports and
 * loopback answers. GetHostAddressList wraps the lookup in socket start-up and shut-down and turns
 * its status into an exception, while GetAddressInfo hands the status back. The loopback and
 * bracket helpers work on text alone and do no lookup.
 */
#include "Primitives/Socket/Address.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/SocketStartup.h"
#include "Primitives/Socket/posix/SocketOS.h"

#include <netinet/in.h>

namespace NmSocket
{
uint32_t GetAddressInfo(const char* node, const char* service, const addrinfo& hints, CmAddressInfoList& result)
{
    result.Clear();
    // The rule applies when the caller leaves the family open; a request for one family gets a
    // single plain lookup. The null test has to precede the comparison.
    const bool localhostRule =
        hints.ai_family == AF_UNSPEC && node != nullptr && NmCommon::CompareUtf8NoCase(node, "localhost") == 0;
    addrinfo* first = nullptr;
    const uint32_t status = CmSocketOS::GetAddressInfo(node, service, hints, first);
    result.Append(first);
    if (!localhostRule || status != 0 || first == nullptr)
        return status;
    // The IPv4 and then the IPv6 results follow those of the first lookup, so an address may
    // appear twice. The status of these lookups is ignored: a system without one family still
    // returns what the first lookup found.
    for (const int family : {AF_INET, AF_INET6})
    {
        addrinfo familyHints = hints;
        familyHints.ai_family = family;
        addrinfo* more = nullptr;
        CmSocketOS::GetAddressInfo(node, service, familyHints, more);
        result.Append(more);
    }
    return status;
}

CmAddressInfoList GetHostAddressList(const std::string& host, uint16_t port, int socketType, int family)
{
    InitializeSockets();
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socketType;
    CmAddressInfoList list;
    const std::string service = std::to_string(port);
    const uint32_t status = GetAddressInfo(host.c_str(), service.c_str(), hints, list);
    // Shut-down comes before the status check, so a failed lookup is balanced with the start-up
    // too.
    DeinitializeSockets();
    if (status != 0)
        throw NmError::CmError(QM_LOCATION, "Error getting host address list from host name and port number!");
    return list;
}

std::string ConvertAddressToString(const sockaddr_storage& address, int length)
{
    std::string text;
    if (!CmSocketOS::AddressToString(reinterpret_cast<const sockaddr*>(&address), static_cast<socklen_t>(length), text))
    {
        const NmError::CmSystemError error(QM_LOCATION, "");
        throw CmSocketError(QM_LOCATION, "Error converting ip address to string!", KindAddress, error);
    }
    return text;
}

uint16_t getPort(const sockaddr_storage* address)
{
    if (!address)
        throw NmError::CmError(QM_LOCATION, "Error getting port number in use by socket file descriptor!");
    const auto* bytes = reinterpret_cast<const unsigned char*>(address);
    // IPv4 and IPv6 socket addresses both keep the port in bytes 2 and 3, high byte first: 0x1F
    // and 0x90 give 7936 + 144 = 8080. The family is not checked, so the caller must pass one of
    // these two.
    return static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);
}

namespace
{
// Four decimal octets, the first 127.
bool IsIpv4LoopbackText(const std::string& text)
{
    // -1 marks an octet without a digit so far, which tells an empty one from 0.
    int octets[4] = {-1, -1, -1, -1};
    size_t index = 0;
    for (const char c : text)
    {
        if (c == '.')
        {
            // Refuses an empty octet, as in 127..1, and a third dot too many; returning at index 4
            // keeps the array access within bounds.
            if (octets[index] < 0 || ++index == 4)
                return false;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        octets[index] = (octets[index] < 0 ? 0 : octets[index] * 10) + (c - '0');
        // Checking after each digit keeps the value at 2559 or less before it is refused, so long
        // digit strings cannot overflow.
        if (octets[index] > 255)
            return false;
    }
    // 127.1 stops at index 1 and "127.0.0." leaves the last octet at -1; both are refused.
    return index == 3 && octets[3] >= 0 && octets[0] == 127;
}
} // namespace

bool IsLoopbackAddressText(const std::string& text)
{
    std::string lower;
    // A zone suffix is dropped, so ::1%lo is compared as ::1; without a percent sign the whole
    // text is taken. Lowering by hand covers ASCII letters and does not depend on the locale.
    for (const char c : text.substr(0, text.find('%')))
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    static const std::string mapped = "::ffff:";
    if (lower == "::1" || lower == "0:0:0:0:0:0:0:1")
        return true;
    if (lower.compare(0, mapped.size(), mapped) == 0)
        return IsIpv4LoopbackText(lower.substr(mapped.size()));
    return IsIpv4LoopbackText(lower);
}

std::string StripAddressBrackets(const std::string& text)
{
    // [::1] becomes ::1 and [] becomes empty. The size test comes first because front and back are
    // undefined on an empty string.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return text.substr(1, text.size() - 2);
    return text;
}

void CloseSocketHandle(SOCKET handle)
{
    CmSocketOS::Close(handle);
}
} // namespace NmSocket
